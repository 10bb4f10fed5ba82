// The players' window title, also the name the desktop knows their window by.
#pragma once

constexpr const char* DEMO_TITLE = "-= Das Quimbelo =- came 4th at Marvolos'01 - by QRZB - Win32Version";
