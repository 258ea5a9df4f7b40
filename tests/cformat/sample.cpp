// Writes the C sources and headers the compile check builds, with the
// binary form of the same frames beside them and the sizes and delays the
// check programs must print:
//   panelformats_sample DIR
// Names come from awkward file names and the comments hold everything that
// could end or break a comment, so that the check compiles the hard cases.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "panel/PanelFormats.h"

namespace {

PanelBytes Frame(std::uint32_t seed) {
  std::vector<std::uint32_t> colours(std::size_t{PanelWidth} * PanelHeight);
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = static_cast<std::uint32_t>((i + seed) * 2654435761u) ^ seed;
  return PackPanelBytes(colours);
}

bool Save(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out) return true;
  std::fprintf(stderr, "panelformats_sample: cannot write %s\n", path.c_str());
  return false;
}

// Writes STEM.c, STEM.h and STEM.bin; fails unless the name is the one the
// check programs use.
bool Sample(const std::string& dir, const std::string& stem,
            const PanelCInfo& info, const std::string& expected_name,
            const std::vector<PanelBytes>& frames,
            const std::vector<std::uint32_t>& delays) {
  if (info.name != expected_name) {
    std::fprintf(stderr, "panelformats_sample: name %s, expected %s\n",
                 info.name.c_str(), expected_name.c_str());
    return false;
  }
  std::string binary;
  for (const PanelBytes& f : frames) binary += PanelBinaryOf(f);
  return Save(dir + "/" + stem + ".c", PanelCSourceOf(info, frames, delays)) &&
         Save(dir + "/" + stem + ".h", PanelCHeaderOf(info, frames.size())) &&
         Save(dir + "/" + stem + ".bin", binary);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: panelformats_sample DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // A trigraph ??/ before a line end would splice the next line in C99; the
  // rest would end the comment early or make the compiler warn.
  const PanelCInfo still{
      PanelNameFrom("art/2024 logo (final).png"),
      "2024 logo */ /* (final) ?\?/\n\\\t\x01\x7F caf\xC3\xA9.png",
      "--format c --header --name x*/y ?\?/\n?\?/", false};
  const PanelCInfo anim{PanelNameFrom("for.gif"), "for.gif*", "/--frames/*",
                        true};
  const bool ok =
      Sample(dir, "still", still, "img_2024_logo_final", {Frame(1)}, {}) &&
      Sample(dir, "anim", anim, "img_for", {Frame(2), Frame(3), Frame(4)},
             {0, 655350, 4294967295u}) &&
      Save(dir + "/expected.txt",
           "still 98 67\nanim 3 98 67 0 655350 4294967295\n");
  return ok ? 0 : 1;
}
