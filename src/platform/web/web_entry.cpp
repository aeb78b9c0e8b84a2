// vorka in a web page: each show starts on the viewer's gesture (the title
// card, later "play again") and runs the intro through the same entry as the
// window; its exit code goes to the page.
#include <emscripten.h>

#include "platform/program.h"
#include "platform/web/web.h"
#include "sequencer/sequencer.h"

// Suspends (an asyncify import) until the viewer starts a show.
EM_JS(void, vorka_wait_for_start, (), {
  Asyncify.handleSleep(function(wakeUp) { VorkaPage.whenStartRequested(wakeUp); });
});
EM_JS(void, vorka_page_show_begins, (), { VorkaPage.showBegins(); });
EM_JS(void, vorka_page_show_ended, (int code), { VorkaPage.showEnded(code); });

int main() {
  platform::InstallSignalHandlers();
  for (;;) {
    vorka_wait_for_start();
    platform::web::ResetDisplay();
    platform::web::ResetAudio();
    vorka_page_show_begins();
    const int code = platform::RunProgram([] {
      sequencer::RunIntro();
    });
    vorka_page_show_ended(code);
  }
}
