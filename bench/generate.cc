// Writes a generated engine-style configuration, CR LF lines, to standard
// output:
//   kv_generate typical         about 30 KB; the section in the middle,
//                               ended by an empty line, without the line
//   kv_generate short KB        lines of about 25 bytes in sections of 30
//   kv_generate varied KB       values of 10 to 50 bytes in sections of 30
//   kv_generate long KB         lines of 32,000 bytes in sections of 4
// Short, varied and long put the section at the end, ended by an empty line and
// holding the line, so that a run of the program is the scan alone. After
// the size, "lf" ends the lines with LF alone, as a Linux server saves them,
// and "utf16" writes the text in UTF-16 after the mark FF FE, the low byte
// of each unit first, as the engine saves it once a value needs it; the
// size counts the bytes.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kKilobyte = 1024;
constexpr std::size_t kFlushSize = 1024 * kKilobyte;

class Output {
 public:
  Output(std::string_view line_end, bool utf16)
      : line_end_(line_end), utf16_(utf16) {
    if (utf16_) bytes_ = "\xFF\xFE";
  }
  ~Output() { flush(); }
  void line(std::string_view text) {
    put(text);
    put(line_end_);
    if (bytes_.size() >= kFlushSize) flush();
  }
  std::size_t written() const { return written_ + bytes_.size(); }

 private:
  // The text's characters, all of them ASCII.
  void put(std::string_view text) {
    if (!utf16_) {
      bytes_ += text;
      return;
    }
    for (char c : text) {
      bytes_ += c;
      bytes_ += '\0';
    }
  }
  void flush() {
    std::fwrite(bytes_.data(), 1, bytes_.size(), stdout);
    written_ += bytes_.size();
    bytes_.clear();
  }
  std::string_view line_end_;
  bool utf16_;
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

// The bytes of a key's value, given the size of the key and its "=".
using ValueSize = std::function<std::size_t(std::size_t key_size)>;

// Sections of keys until the bytes are written.
void numbered_sections(Output& out, std::size_t bytes, int keys,
                       const ValueSize& value_size) {
  for (int section = 1; out.written() < bytes; ++section) {
    out.line("[Section.Number" + std::to_string(section) + "]");
    for (int key = 1; key <= keys; ++key) {
      std::string text = "Key" + std::to_string(key) + "=";
      text.append(value_size(text.size()), 'v');
      out.line(text);
    }
    out.line("");
  }
}

// Lines of the same size, with a value of at least one byte.
ValueSize lines_of(std::size_t size) {
  return [size](std::size_t key_size) {
    return size > key_size ? size - key_size : 1;
  };
}

// Values of 10 to 50 bytes, the same sequence on every machine: the
// standard fixes minstd_rand's numbers, and no library's distribution is
// used.
ValueSize varied_values() {
  return [numbers = std::minstd_rand(21)](std::size_t) mutable {
    return std::size_t{10 + numbers() % 41};
  };
}

void typical(Output& out) {
  out.line("[URL]");
  out.line("Protocol=rune");
  out.line("Map=Index.run");
  out.line("Port=7777");
  out.line("");
  engine_section(out, false);
  numbered_sections(out, 30 * kKilobyte, 30, lines_of(25));
}

}  // namespace

int main(int argc, char** argv) {
  std::string kind = argc > 1 ? argv[1] : "";
  std::size_t bytes =
      argc > 2 ? std::strtoul(argv[2], nullptr, 10) * kKilobyte : 0;
  bool lf = false, utf16 = false;
  for (int i = 3; i < argc; ++i) {
    lf = lf || std::string_view(argv[i]) == "lf";
    utf16 = utf16 || std::string_view(argv[i]) == "utf16";
  }
  Output out(lf ? "\n" : "\r\n", utf16);
  if (kind == "typical") {
    typical(out);
  } else if (kind == "short" || kind == "varied" || kind == "long") {
    if (kind == "short") numbered_sections(out, bytes, 30, lines_of(25));
    if (kind == "varied") numbered_sections(out, bytes, 30, varied_values());
    if (kind == "long") numbered_sections(out, bytes, 4, lines_of(32000));
    engine_section(out, true);
  } else {
    std::fputs(
        "usage: kv_generate typical | short KB [lf] [utf16]"
        " | varied KB [lf] [utf16] | long KB\n",
        stderr);
    return 2;
  }
  return 0;
}
