#pragma once
// The main window on fakes (tests/mainwnd/main_dlg_fixture.h) for the dictation and score screens' tests.

#include "main_dlg_fixture.h"

namespace tv::test {

using DictDlgFixture = MainDlgFixture;

}  // namespace tv::test
