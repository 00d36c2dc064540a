// Virtual printers: a file <lab>/printers/NAME collects every byte the client
// sends; each job is also kept on its own (see LabPrinterJobPaths).
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "command_errors.h"
#include "lab_command.h"
#include "platform/usb_printers.h"
#include "printing/preview/receipt_preview.h"

namespace vorna::lab {
namespace {

// A name must be non-empty, must not start with '.', and must have no '/', so the path built from
// it stays a single entry in the printer folder.
bool ValidName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

// Returns -1 when stat fails. Run uses that result as its test for whether a printer exists.
long long FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Copies the file's bytes unchanged. It returns false only when the file cannot be opened.
bool CopyFileTo(const std::string& path, std::ostream& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out << in.rdbuf();
  return true;
}

int Add(const std::string& path, const std::string& name, std::ostream& out, std::ostream& err) {
  const std::string folder = DeviceLabPrinterFolder();
  // The folder and its parents are created on every add, so the first printer needs no setup.
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    err << "vorna-lab: cannot create " << folder << ": " << std::strerror(errno) << "\n";
    return kExitFailed;
  }
  // O_EXCL makes the open fail with EEXIST when the printer file already exists. The file is
  // created empty and closed at once; its path is printed.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    err << "vorna-lab: printer " << name
        << (errno == EEXIST ? " already exists" : std::string(": ") + std::strerror(errno)) << "\n";
    return kExitFailed;
  }
  close(fd);
  out << path << "\n";
  return kExitOk;
}

int Remove(const std::string& path, const std::string& name, std::ostream& err) {
  // ENOENT is reported as a missing printer. The printer's jobs are removed only after its file is
  // gone.
  if (unlink(path.c_str()) != 0) {
    err << "vorna-lab: printer " << name
        << (errno == ENOENT ? " does not exist" : std::string(": ") + std::strerror(errno)) << "\n";
    return kExitFailed;
  }
  RemoveLabPrinterJobs(path);
  return kExitOk;
}

int List(std::ostream& out) {
  for (const std::string& path : FindLabPrinterPaths()) {
    // Each line shows the file name after the last '/', the size in bytes (-1 if stat fails) and
    // the job count.
    out << path.substr(path.rfind('/') + 1) << "\t" << FileSize(path) << " bytes\t"
        << LabPrinterJobPaths(path).size() << " jobs\n";
  }
  return kExitOk;
}

int Jobs(const std::string& path, std::ostream& out) {
  size_t number = 0;
  // Jobs are numbered from 1 in the order LabPrinterJobPaths returns them, which are the numbers
  // PickJob accepts.
  for (const std::string& job : LabPrinterJobPaths(path))
    out << ++number << "\t" << FileSize(job) << " bytes\t" << job << "\n";
  return kExitOk;
}

// Job N of a printer's jobs (1 = oldest, -1 = newest); nothing, with the
// refusal written and its exit status in `status`, when there is no such job.
std::optional<std::string> PickJob(const std::string& path, const std::string& job,
                                   std::ostream& err, int& status) {
  std::vector<std::string> jobs = LabPrinterJobPaths(path);
  char* end = nullptr;
  long number = std::strtol(job.c_str(), &end, 10);
  // Rejects empty text, trailing characters and zero. For example "2x" stops strtol at 'x', and
  // "0" gives number 0; both are refused as usage errors.
  if (job.empty() || *end != '\0' || number == 0) {
    status = Refuse(err, kExitUsage, "job must be a number (1 = oldest, -1 = newest)");
    return std::nullopt;
  }
  long count = static_cast<long>(jobs.size());
  // Negative numbers count from the end. With 3 jobs: 1 gives index 0, -1 gives 2, -3 gives 0,
  // while -4 gives -1 and 4 gives 3, and both of those are refused.
  long index = number > 0 ? number - 1 : count + number;
  if (index < 0 || index >= count) {
    status = Refuse(err, kExitFailed, "no job " + job + " (" + std::to_string(count) + " jobs)");
    return std::nullopt;
  }
  return jobs[static_cast<size_t>(index)];
}

// All bytes received, or those of job N.
int Bytes(const std::string& path, const std::string& job, std::ostream& out, std::ostream& err) {
  // Without N the whole collecting file is copied, which holds every byte received.
  if (job.empty()) return CopyFileTo(path, out) ? kExitOk : kExitFailed;
  int status = kExitOk;
  std::optional<std::string> file = PickJob(path, job, err, status);
  if (!file) return status;
  return CopyFileTo(*file, out) ? kExitOk : kExitFailed;
}

// show NAME [--job N | --last] [--paper N] --png FILE: a picture of every
// job one after the other, or of one job.
int Show(const std::string& path, const std::string& name, const std::vector<std::string>& options,
         std::ostream& err) {
  std::string job, png, paper = "58";
  // --last is the same as --job -1. A valued option takes the next word, and a repeated option
  // keeps its last value. An unknown word, or a valued option with nothing after it, prints usage.
  for (size_t i = 0; i < options.size(); ++i) {
    const std::string& option = options[i];
    const bool valued = option == "--job" || option == "--paper" || option == "--png";
    if (option == "--last") {
      job = "-1";
    } else if (valued && i + 1 < options.size()) {
      (option == "--job" ? job : option == "--paper" ? paper : png) = options[++i];
    } else {
      err << kPrinterCommands.usage;
      return kExitUsage;
    }
  }
  char* end = nullptr;
  const long paperWidth = std::strtol(paper.c_str(), &end, 10);
  // --png is required, and --paper must be a whole decimal number from 0 to INT_MAX. Any such
  // number passes here, not only the widths listed in the usage text.
  if (png.empty() || paper.empty() || *end != '\0' || paperWidth < 0 || paperWidth > INT_MAX) {
    err << kPrinterCommands.usage;
    return kExitUsage;
  }
  // By default every job is drawn, in LabPrinterJobPaths order.
  std::vector<std::string> files = LabPrinterJobPaths(path);
  if (!job.empty()) {
    int status = kExitOk;
    std::optional<std::string> file = PickJob(path, job, err, status);
    if (!file) return status;
    files = {*file};
  }
  if (files.empty()) return Refuse(err, kExitFailed, "printer " + name + " has no job");
  std::string error;
  std::optional<ReceiptPicture> picture =
      DrawReceiptFiles(files, static_cast<int>(paperWidth), error);
  if (!picture) return Refuse(err, kExitFailed, error);
  // The drawing report goes to err before the PNG is written, even when everything succeeds.
  err << DescribeReport(picture->report, "vorna-lab: ");
  if (!WritePng(*picture, png)) return Refuse(err, kExitFailed, "cannot write " + png);
  return kExitOk;
}

int Clear(const std::string& path, const std::string& name, std::ostream& err) {
  // Truncating keeps the printer plugged in but empties its file; its jobs go too, and only if the
  // truncate succeeded.
  if (truncate(path.c_str(), 0) != 0) {
    err << "vorna-lab: printer " << name << ": " << std::strerror(errno) << "\n";
    return kExitFailed;
  }
  RemoveLabPrinterJobs(path);
  return kExitOk;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string command = args.empty() ? "" : args[0];
  // list with any extra word is not in `named`, so it ends in usage.
  if (command == "list" && args.size() == 1) return List(out);
  const bool named = command == "add" || command == "remove" || command == "jobs" ||
                     command == "bytes" || command == "clear" || command == "show";
  // show accepts any number of words, bytes at most 3 (NAME and an optional N), and the others
  // exactly 2.
  const size_t most = command == "show" ? args.size() : command == "bytes" ? 3u : 2u;
  if (!named || args.size() < 2 || args.size() > most) {
    err << kPrinterCommands.usage;
    return kExitUsage;
  }
  const std::string& name = args[1];
  if (!ValidName(name)) {
    err << "vorna-lab: a printer name has no '/' and does not start with '.'\n";
    return kExitUsage;
  }
  const std::string path = DeviceLabPrinterFolder() + name;
  if (command == "add") return Add(path, name, out, err);
  if (command == "remove") return Remove(path, name, err);
  // Every command below needs an existing printer. add and remove have already handled their own
  // missing or present cases.
  if (FileSize(path) < 0) {
    err << "vorna-lab: printer " << name << " does not exist\n";
    return kExitFailed;
  }
  if (command == "jobs") return Jobs(path, out);
  if (command == "clear") return Clear(path, name, err);
  if (command == "show")
    return Show(path, name, std::vector<std::string>(args.begin() + 2, args.end()), err);
  // bytes is the only command left at this point; a third word selects the job.
  return Bytes(path, args.size() == 3 ? args[2] : "", out, err);
}

}  // namespace

// Registers the group under "printer" with its usage text and Run as its dispatcher.
const CommandGroup kPrinterCommands = {
    "printer",
    "  vorna-lab printer add NAME        plug in a virtual printer\n"
    "  vorna-lab printer remove NAME     unplug it (its received bytes go too)\n"
    "  vorna-lab printer list            printers, bytes and jobs received\n"
    "  vorna-lab printer jobs NAME       the jobs a printer received\n"
    "  vorna-lab printer bytes NAME [N]  all bytes received, or job N (-1 = newest)\n"
    "  vorna-lab printer clear NAME      forget what it received\n"
    "  vorna-lab printer show NAME [--job N|--last] [--paper 58|76|80] --png FILE\n"
    "                                    a picture of every job it printed, or of job N\n",
    Run};

}  // namespace vorna::lab
