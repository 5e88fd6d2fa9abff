// How the Linux program (main_wine.cpp) and its window's library
// (window_qt.cpp) meet: the library's one exported function, looked up by
// its name once the library is open.
#pragma once

extern "C" {
// Runs the window to its end and returns the program's exit status.
// `program`: the program's argv[0], the only argument Qt sees.
__attribute__((visibility("default"))) int veltrask_window_main(char* program);
}

namespace veltrask::app {

constexpr const char* kWindowEntry = "veltrask_window_main";
using WindowEntry = int (*)(char* program);

}  // namespace veltrask::app
