// Resource ids of veltrask.exe, shared by veltrask.rc and the code.
#pragma once

// The program icon: group 1, holding the one image 30001 (icon_resources.cmake
// writes both from assets/veltrask.ico).
#define IDI_VELTRASK 1
#define IDI_VELTRASK_IMAGE 30001
