// Runs the steps the test releases (GET /step) from the page's `steps` and
// posts each one's results as JSON (POST /result?step=NAME).
function request(method, path, body) {
  var r = new XMLHttpRequest();
  r.open(method, path, false);
  r.send(body || null);
  return r.responseText;
}
function poll() {
  var step = request("GET", "/step");
  if (steps[step]) request("POST", "/result?step=" + step, JSON.stringify(steps[step]()));
  setTimeout(poll, 100);
}
poll();
