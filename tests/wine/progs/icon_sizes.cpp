// Lists the icons of a program file as the system's loader finds them.
//   icon_sizes FILE OUT   writes one line per image of every icon group:
//                         "GROUP WIDTH HEIGHT BITS", then for each size the shell asks for, the
//                         image that LoadImage picks: "pick GROUP SIZE WIDTH BITS"
#include <windows.h>

#include <cstdio>

namespace {

#pragma pack(push, 2)
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
struct GroupHeader {
  WORD reserved, type, count;
  GroupEntry entries[1];
};
#pragma pack(pop)

const int AskedSizes[] = {16, 20, 24, 32, 40, 48};

FILE* g_out;

BOOL CALLBACK ListGroup(HMODULE module, LPCSTR, LPSTR name, LONG_PTR) {
  if (!IS_INTRESOURCE(name)) return TRUE;
  const unsigned group = static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name));
  HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  const auto* header = static_cast<const GroupHeader*>(LockResource(LoadResource(module, found)));
  for (WORD i = 0; header && i < header->count; ++i) {
    const GroupEntry& e = header->entries[i];
    std::fprintf(g_out, "%u %u %u %u\n", group, e.width ? e.width : 256u,
                 e.height ? e.height : 256u, e.bits);
  }
  for (int size : AskedSizes) {
    HICON icon = static_cast<HICON>(LoadImageA(module, name, IMAGE_ICON, size, size, 0));
    ICONINFO info = {};
    BITMAP colour = {};
    if (icon && GetIconInfo(icon, &info) && info.hbmColor) {
      GetObjectA(info.hbmColor, sizeof colour, &colour);
      // The bits the resource's chosen image had: look it up in the directory.
      const int id = LookupIconIdFromDirectoryEx(
          reinterpret_cast<PBYTE>(const_cast<GroupHeader*>(header)), TRUE, size, size, 0);
      unsigned bits = 0;
      for (WORD i = 0; i < header->count; ++i)
        if (header->entries[i].id == id) bits = header->entries[i].bits;
      std::fprintf(g_out, "pick %u %d %ld %u\n", group, size, colour.bmWidth, bits);
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (icon) DestroyIcon(icon);
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 1;
  g_out = std::fopen(argv[2], "w");
  if (!g_out) return 3;
  EnumResourceNamesA(module, MAKEINTRESOURCEA(14), ListGroup, 0);
  std::fclose(g_out);
  return 0;
}
