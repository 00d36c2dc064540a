/*
 * Parses and matches lists of allowed web origins. Parse reads a whitespace-separated list of "*",
 * "*.domain" and exact origins into rules. Default builds rules from the service and vendor
 * origins plus the service's registrable domain, and AppOriginsOf chooses between the two. Allows
 * normalizes an origin through ParseOrigin and AsciiHost, then tests it against each rule;
 * ToString writes the rules back in Parse's syntax. Hosts are always compared in lower-case ASCII
 * form, and public suffixes come from libpsl.
 */
#include "config/app_origins.h"

#include <glib.h>
#include <libpsl.h>

#include <sstream>

namespace vorna {
namespace {

struct Origin {
  std::string scheme;
  std::string host;
  int port = 0;
};

// Only ASCII letters change; other bytes stay as they are.
std::string Lower(std::string text) {
  for (char& c : text) c = g_ascii_tolower(c);
  return text;
}

bool IsWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// Any scheme other than "https" gets 80; non-web schemes are rejected later by ParseOrigin.
int DefaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

bool IsIpAddress(const std::string& host) { return g_hostname_is_ip_address(host.c_str()); }

// The lower-case ASCII (punycode) form of a host; empty when it is none.
std::string AsciiHost(const std::string& host) {
  if (host.empty()) return {};
  if (IsIpAddress(host)) return Lower(host);
  // Internationalized names become punycode; null means GLib refused the name.
  gchar* ascii = g_hostname_to_ascii(host.c_str());
  if (ascii == nullptr) return {};
  std::string name = Lower(ascii);
  g_free(ascii);
  // Empty labels are refused: ".example.com", "example.com." and "a..example.com" all give an
  // empty host.
  if (name.front() == '.' || name.back() == '.' || name.find("..") != std::string::npos) return {};
  // Anything but letters, digits, '-' and '.' is refused, for example an underscore.
  for (char c : name)
    if (!g_ascii_isalnum(c) && c != '-' && c != '.') return {};
  return name;
}

// A web origin; `exact` refuses anything after it but a lone "/".
std::optional<Origin> ParseOrigin(const std::string& text, bool exact) {
  // Text that is not an absolute URI gives null.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  Origin origin;
  origin.scheme = Lower(g_uri_get_scheme(uri));
  origin.host = AsciiHost(g_uri_get_host(uri) ? g_uri_get_host(uri) : "");
  origin.port = g_uri_get_port(uri) < 0 ? DefaultPort(origin.scheme) : g_uri_get_port(uri);
  const std::string path = g_uri_get_path(uri);
  const bool bare = (path.empty() || path == "/") && g_uri_get_query(uri) == nullptr &&
                    g_uri_get_fragment(uri) == nullptr && g_uri_get_userinfo(uri) == nullptr;
  g_uri_unref(uri);
  if (!IsWebScheme(origin.scheme) || origin.host.empty() || origin.port <= 0 ||
      origin.port > 65535 || (exact && !bare))
    return std::nullopt;
  return origin;
}

const psl_ctx_t* PublicSuffixes() {
  // The newer of the built-in list and the system's; kept for the process.
  static const psl_ctx_t* list = [] {
    psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? static_cast<const psl_ctx_t*>(latest) : psl_builtin();
  }();
  return list;
}

// The domain under which a host's sites are one party ("example.com" for
// "shop.example.com"); empty for an address, localhost or a public suffix.
std::string RegistrableDomain(const std::string& host) {
  // Names without a dot, such as "localhost", have no registrable domain.
  if (host.empty() || IsIpAddress(host) || host.find('.') == std::string::npos) return {};
  const psl_ctx_t* list = PublicSuffixes();
  // libpsl answers null for a public suffix itself, which becomes an empty string.
  const char* domain = list ? psl_registrable_domain(list, host.c_str()) : nullptr;
  return domain ? domain : std::string();
}

// `host` is `domain` or a name under it.
bool IsUnder(const std::string& host, const std::string& domain) {
  if (IsIpAddress(host)) return false;
  // The leading dot keeps "badexample.com" from counting as under "example.com".
  return host == domain || host.ends_with("." + domain);
}

bool IsPublicSuffix(const std::string& domain) {
  const psl_ctx_t* list = PublicSuffixes();
  // With no list every domain counts as a public suffix, so Parse refuses every "*." rule.
  return list == nullptr || psl_is_public_suffix(list, domain.c_str());
}

}  // namespace

// One bad word rejects the whole list, and a list with no words also gives nullopt.
std::optional<AppOrigins> AppOrigins::Parse(const std::string& list) {
  AppOrigins origins;
  std::istringstream words(list);
  std::string word;
  while (words >> word) {
    Rule rule;
    if (word == "*") {
      rule.kind = Rule::kEveryOrigin;
    } else if (word.rfind("*.", 0) == 0) {
      rule.kind = Rule::kDomain;
      rule.host = AsciiHost(word.substr(2));
      if (rule.host.empty() || IsIpAddress(rule.host) || IsPublicSuffix(rule.host))
        return std::nullopt;
    } else {
      std::optional<Origin> origin = ParseOrigin(word, true);
      if (!origin) return std::nullopt;
      rule.scheme = origin->scheme;
      rule.host = origin->host;
      rule.port = origin->port;
    }
    origins.rules_.push_back(rule);
  }
  if (origins.rules_.empty()) return std::nullopt;
  return origins;
}

// Unparsable sites are skipped, so the result can hold no rules, and then Allows refuses
// everything.
AppOrigins AppOrigins::Default(const std::string& serviceOrigin, const std::string& vendorSite) {
  AppOrigins origins;
  for (const std::string& site : {serviceOrigin, vendorSite}) {
    if (std::optional<Origin> origin = ParseOrigin(site, false))
      origins.rules_.push_back({Rule::kOrigin, origin->scheme, origin->host, origin->port});
  }
  if (std::optional<Origin> service = ParseOrigin(serviceOrigin, false)) {
    std::string domain = RegistrableDomain(service->host);
    if (!domain.empty()) origins.rules_.push_back({Rule::kDomain, "", domain, 0});
  }
  return origins;
}

bool AppOrigins::AllowsEveryOrigin() const {
  for (const Rule& rule : rules_)
    if (rule.kind == Rule::kEveryOrigin) return true;
  return false;
}

bool AppOrigins::Allows(const std::string& originText) const {
  // "*" matches before any parsing, so even an opaque "null" origin is allowed.
  if (AllowsEveryOrigin()) return true;
  std::optional<Origin> origin = ParseOrigin(originText, false);
  if (!origin) return false;  // opaque ("null"), or not a web page
  for (const Rule& rule : rules_) {
    if (rule.kind == Rule::kOrigin && rule.scheme == origin->scheme && rule.host == origin->host &&
        rule.port == origin->port)
      return true;
    if (rule.kind == Rule::kDomain && IsUnder(origin->host, rule.host)) return true;
  }
  return false;
}

std::string AppOrigins::ToString() const {
  std::string list;
  for (const Rule& rule : rules_) {
    if (!list.empty()) list += ' ';
    if (rule.kind == Rule::kEveryOrigin) {
      list += '*';
    } else if (rule.kind == Rule::kDomain) {
      list += "*." + rule.host;
    } else {
      // A colon marks an IPv6 literal, which GUri gives without brackets; they are put back so
      // Parse can read the text again.
      const bool ipv6 = rule.host.find(':') != std::string::npos;
      list += rule.scheme + "://" + (ipv6 ? "[" + rule.host + "]" : rule.host);
      if (rule.port != DefaultPort(rule.scheme)) list += ':' + std::to_string(rule.port);
    }
  }
  return list;
}

// `malformed` is set only when a list was given but could not be parsed; the defaults are then
// used in its place.
AppOrigins AppOriginsOf(const Deployment& deployment, bool* malformed) {
  if (malformed) *malformed = false;
  if (deployment.appOrigins) {
    if (std::optional<AppOrigins> given = AppOrigins::Parse(*deployment.appOrigins)) return *given;
    if (malformed) *malformed = true;
  }
  return AppOrigins::Default(deployment.serviceOrigin, deployment.vendorSite);
}

}  // namespace vorna
