// A host whose Node-API lives in a DLL, as in applications that embed
// Node.js as a library: this program exports nothing, and the fake host's
// napi_* functions come from the DLL it is linked with (load_addon_host.dll,
// tests/prebuild/load_addon.cc built with TOLVANE_LOAD_ADDON_LIBRARY), which
// runs load_addon's checks:
//
//   dll_host [--missing NAME] WALLET.node SESSION.node
extern "C" __declspec(dllimport) int load_addon_main(int argc, char** argv);

int main(int argc, char** argv) { return load_addon_main(argc, argv); }
