// Stands in for the output-volume library in tests: remembers what it was set to and
// answers GetVolume with that, unless the test told it another answer.

extern "C" {

static float g_volume = 0.75f;
static int g_setCalls = 0;

float GetVolume() { return g_volume; }

#ifndef TV_WITHOUT_SET_VOLUME
void SetVolume(float volume) {
  g_volume = volume;
  ++g_setCalls;
}
#endif

void TestSetAnswer(float volume) { g_volume = volume; }
int TestSetCalls() { return g_setCalls; }
}
