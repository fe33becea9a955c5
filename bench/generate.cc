// Writes a generated engine-style configuration, CR LF lines, to standard
// output:
//   kv_generate typical         about 30 KB; the section in the middle,
//                               ended by an empty line, without the line
//   kv_generate short KB        lines of about 25 bytes in sections of 30
//   kv_generate long KB         lines of 32,000 bytes in sections of 4
// Short and long put the section at the end, ended by an empty line and
// holding the line, so that a run of the program is the scan alone.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kKilobyte = 1024;
constexpr std::size_t kFlushSize = 1024 * kKilobyte;

class Output {
 public:
  ~Output() { flush(); }
  void line(std::string_view text) {
    bytes_ += text;
    bytes_ += "\r\n";
    written_ += text.size() + 2;
    if (bytes_.size() >= kFlushSize) flush();
  }
  std::size_t written() const { return written_; }

 private:
  void flush() {
    std::fwrite(bytes_.data(), 1, bytes_.size(), stdout);
    bytes_.clear();
  }
  std::string bytes_;
  std::size_t written_ = 0;
};

void engine_section(Output& out, bool with_line) {
  out.line("[Engine.GameEngine]");
  out.line("CacheSizeMegs=4");
  out.line("UseSound=True");
  for (const char* actor : {"IpDrv.UdpBeacon", "IpServer.UdpServerQuery",
                            "UBrowser.UBrowserUplink"})
    out.line(std::string("ServerActors=") + actor);
  for (int package = 1; package <= 24; ++package)
    out.line("ServerPackages=Package" + std::to_string(package));
  if (with_line) out.line("ServerPackages=StoneSpiralEditions");
  out.line("");
}

void numbered_sections(Output& out, std::size_t bytes, int keys,
                       std::size_t value_size) {
  for (int section = 1; out.written() < bytes; ++section) {
    out.line("[Section.Number" + std::to_string(section) + "]");
    for (int key = 1; key <= keys; ++key) {
      std::string text = "Key" + std::to_string(key) + "=";
      text.append(value_size > text.size() ? value_size - text.size() : 1,
                  'v');
      out.line(text);
    }
    out.line("");
  }
}

void typical(Output& out) {
  out.line("[URL]");
  out.line("Protocol=rune");
  out.line("Map=Index.run");
  out.line("Port=7777");
  out.line("");
  engine_section(out, false);
  numbered_sections(out, 30 * kKilobyte, 30, 25);
}

}  // namespace

int main(int argc, char** argv) {
  std::string kind = argc > 1 ? argv[1] : "";
  std::size_t bytes =
      argc > 2 ? std::strtoul(argv[2], nullptr, 10) * kKilobyte : 0;
  Output out;
  if (kind == "typical") {
    typical(out);
  } else if (kind == "short" || kind == "long") {
    bool short_lines = kind == "short";
    numbered_sections(out, bytes, short_lines ? 30 : 4,
                      short_lines ? 25 : 32000);
    engine_section(out, true);
  } else {
    std::fputs("usage: kv_generate typical | short KB | long KB\n", stderr);
    return 2;
  }
  return 0;
}
