// JavaScript the game's module links in. SDL's audio calls two of the runtime's helpers that
// are only linked when something asks for them: this does.
mergeInto(LibraryManager.library, {
  ts_web_sdl_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  ts_web_sdl_helpers: function () {},
});
