// The video encoder on Windows. The PATH search follows Windows' rules (";"
// between folders, the extensions of PATHEXT); running ffmpeg itself is not
// there yet: the export says so and ends with the code of a missing encoder.
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "encoder.h"

namespace capture {

namespace {

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// Only the folders PATH names, never the current one, which Windows' own
// search would look in first.
std::string FindOnPath(const std::string& name) {
  const char* env = std::getenv("PATH");
  const char* pathext = std::getenv("PATHEXT");
  const std::string path = env != nullptr ? env : "";
  const std::string extensions = pathext != nullptr && *pathext != '\0' ? pathext : ".COM;.EXE;.BAT;.CMD";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    if (dir.empty() || dir == ".") continue;
    const std::string base = dir + (dir.back() == '\\' || dir.back() == '/' ? "" : "\\") + name;
    // Only programs: .exe and .com; a script would need cmd.exe to run it.
    for (std::size_t e = 0; e <= extensions.size();) {
      std::size_t stop = extensions.find(';', e);
      if (stop == std::string::npos) stop = extensions.size();
      const std::string extension = extensions.substr(e, stop - e);
      e = stop + 1;
      if (_stricmp(extension.c_str(), ".exe") != 0 && _stricmp(extension.c_str(), ".com") != 0) continue;
      if (IsFile(base + extension)) return base + extension;
    }
  }
  return "";
}

int Encoder::Start(const std::string&, const std::vector<std::string>&, bool, int) { return ENOSYS; }
bool Encoder::WriteVideo(const void*, std::size_t) { return false; }
bool Encoder::WriteSound(const int16_t*, std::size_t) { return false; }
void Encoder::EndSound() {}
int Encoder::Finish() { return -1; }
void Encoder::Kill() {}

}  // namespace capture
