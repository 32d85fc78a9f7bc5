#pragma once
// The patch program's application object: it runs the patch window once.

class CTalvenor_Ani_PatchApp {
 public:
  // Shows the patch window modally; the program ends when it closes.
  bool InitInstance();
  // What the program ends with: non-zero when the patch did not change everything.
  int ExitCode() const { return m_exitCode; }

 private:
  int m_exitCode = 0;
};

extern CTalvenor_Ani_PatchApp theApp;
