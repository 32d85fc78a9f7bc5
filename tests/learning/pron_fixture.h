#pragma once
// The main window on fakes (tests/mainwnd/main_dlg_fixture.h) for the pronunciation screens' tests.

#include "main_dlg_fixture.h"

namespace tv::test {

using PronDlgFixture = MainDlgFixture;

}  // namespace tv::test
