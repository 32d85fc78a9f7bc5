#pragma once
// The patch program's application object: it runs the patch window once.

class CTalvenor_Ani_PatchApp {
 public:
  // Shows the patch window modally; the program ends when it closes, whatever its result.
  bool InitInstance();
};

extern CTalvenor_Ani_PatchApp theApp;
