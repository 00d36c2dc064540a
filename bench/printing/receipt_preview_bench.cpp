// Time to draw a receipt's printer bytes as a PNG: a 30-item Chinese receipt
// on 58 and 80 mm (target: under 5 ms), its two halves (interpreting and
// drawing, PNG encoding), and the first call of a process, which sets up
// fontconfig and Pango and draws every glyph for the first time.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/text_encoding.h"
#include "printing/preview/receipt_preview.h"
#include "printing/receipt/receipt.h"

namespace {

std::string Block(const std::string& attributeSet, const std::string& content) {
  return "<!--table \"" + attributeSet + "\">" + content + "</table-->";
}

// Printer bytes of a shop receipt with `items` rows of Chinese goods names.
std::string ReceiptBytes(int items, int paper) {
  static const char* const kGoods[] = {"红富士苹果",     "散装大米五公斤", "老坛酸菜牛肉面",
                                       "冰鲜三文鱼切片", "有机小白菜",     "矿泉水整箱"};
  std::string t = Block("dwh middle", "维尔纳便利店") + Block("middle", "第_LIAN_NUM_联") +
                  Block("", "单号：A20261212-0042  收银员：李娜") + Block("dividing", "") +
                  Block("td w50 bold", "品名") + Block("td w20 middle", "数量") +
                  Block("td w30 right", "小计") + Block("tr", "");
  for (int i = 0; i < items; ++i)
    t += Block("td w50", kGoods[i % 6]) + Block("td w20 middle", std::to_string(1 + i % 3)) +
         Block("td w30 right", std::to_string(4 + i % 20) + ".80") + Block("tr", "");
  t += Block("dividing", "=") + Block("joint", "*合计 368.40") +
       Block("underline", "会员积分 +36") + Block("middle", "谢谢惠顾，欢迎再次光临");
  vorna::SetPrinterCodePage(vorna::kCodePageGbk);
  vorna::ReceiptRenderOptions options;
  options.paperWidth = paper;
  options.log = [](const std::u16string&) {};
  return vorna::SubstituteCopyNumber(vorna::RenderReceipt(vorna::Utf8ToUtf16(t), options).bytes, 1);
}

void BytesToPng(benchmark::State& state, int paper) {
  const std::string bytes = ReceiptBytes(30, paper);
  benchmark::DoNotOptimize(vorna::EncodePng(vorna::DrawReceipt(bytes, paper)));  // glyphs drawn
  size_t pngBytes = 0;
  for (auto _ : state) {
    std::string png = vorna::EncodePng(vorna::DrawReceipt(bytes, paper));
    pngBytes = png.size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["input_bytes"] = static_cast<double>(bytes.size());
  state.counters["png_bytes"] = static_cast<double>(pngBytes);
}

void BM_ChineseReceipt30Items58mmToPng(benchmark::State& s) { BytesToPng(s, 58); }
void BM_ChineseReceipt30Items80mmToPng(benchmark::State& s) { BytesToPng(s, 80); }

void BM_ChineseReceipt30Items58mmDrawOnly(benchmark::State& state) {
  const std::string bytes = ReceiptBytes(30, 58);
  vorna::ReceiptPicture picture = vorna::DrawReceipt(bytes, 58);
  for (auto _ : state) benchmark::DoNotOptimize(vorna::DrawReceipt(bytes, 58));
  state.counters["height_dots"] = picture.height;
}

void BM_ChineseReceipt30Items58mmPngOnly(benchmark::State& state) {
  const vorna::ReceiptPicture picture = vorna::DrawReceipt(ReceiptBytes(30, 58), 58);
  for (auto _ : state) benchmark::DoNotOptimize(vorna::EncodePng(picture));
}

// Each iteration is a fresh process: only there is the first call first.
void BM_FirstCallOfAProcess(benchmark::State& state) {
  for (auto _ : state) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return state.SkipWithError("no pipe");
    const pid_t child = fork();
    if (child == 0) {
      dup2(pipeFds[1], STDOUT_FILENO);
      execl("/proc/self/exe", "receipt_preview_bench", "--first-call", nullptr);
      _exit(127);
    }
    close(pipeFds[1]);
    char answer[64] = {};
    const ssize_t got = read(pipeFds[0], answer, sizeof answer - 1);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return state.SkipWithError("the child did not time its first call");
    state.SetIterationTime(std::strtod(answer, nullptr));
  }
}

BENCHMARK(BM_ChineseReceipt30Items58mmToPng)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChineseReceipt30Items80mmToPng)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChineseReceipt30Items58mmDrawOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChineseReceipt30Items58mmPngOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstCallOfAProcess)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The child of BM_FirstCallOfAProcess: the receipt's bytes are made first,
// then one call is timed and its seconds written to standard output.
int TimeFirstCall() {
  const std::string bytes = ReceiptBytes(30, 58);
  const auto start = std::chrono::steady_clock::now();
  const std::string png = vorna::EncodePng(vorna::DrawReceipt(bytes, 58));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.9f\n", took.count());
  return png.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--first-call") == 0) return TimeFirstCall();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
