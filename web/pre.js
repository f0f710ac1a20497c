// Runs inside the game's module before main(): where the files are, and the
// player's data kept in the browser's IndexedDB.
//
// The data folder (/data) is memory that is copied from IndexedDB before the
// game starts and back after every write the game makes (Module.brambletonFlush,
// called by the engine once a file has been replaced). If the first copy
// fails (storage blocked, private mode), nothing is ever copied back in this
// visit, so a save already stored can never be replaced by a fresh one.
// "?scene=NAME" starts that scene, as --scene does on the desktop. Only a
// plain scene name is taken from the address; nothing else reaches the
// command line.
(function () {
  var m = /[?&]scene=([a-z0-9_]{1,64})(?:&|$)/.exec(location.search);
  if (m) Module.arguments = ["--scene", m[1]];
})();

var BrambletonStorage = { loaded: false, busy: false, again: false, warned: false };

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  ENV.BRAMBLETON_ASSETS = "/assets";
  ENV.XDG_DATA_HOME = "/data";
  var page = window.BrambletonPage || {};
  FS.mkdir("/data");
  try {
    if (!window.indexedDB) throw new Error("IndexedDB is not available");
    FS.mount(IDBFS, {}, "/data");
  } catch (e) {
    if (page.notice) page.notice("Progress cannot be kept in this browser (" + e.message + "): private mode or blocked storage. You can still play.");
    return;
  }
  addRunDependency("brambleton-storage");
  FS.syncfs(true, function (err) {
    if (err) {
      console.warn("storage: cannot read the saved data:", err);
      if (page.notice) page.notice("Saved progress cannot be read in this browser (storage is blocked, or this is a private window). You can play, but progress will not be kept.");
    } else {
      BrambletonStorage.loaded = true;
    }
    removeRunDependency("brambleton-storage");
  });
});

Module.brambletonFlush = function () {
  var s = BrambletonStorage;
  if (!s.loaded) return;
  if (s.busy) { s.again = true; return; }
  s.busy = true;
  FS.syncfs(false, function (err) {
    s.busy = false;
    if (err) {
      console.warn("storage: writing failed:", err);
      var page = window.BrambletonPage || {};
      if (!s.warned && page.notice) {
        page.notice(/quota/i.test(String(err && (err.name || err.message) || err)) || (err && err.name === "QuotaExceededError")
          ? "The browser's storage for this site is full: the last change could not be kept. Free some space and it is written again at the next save."
          : "The last change could not be written to the browser's storage (" + (err.message || err) + ").");
        s.warned = true;
      }
    } else {
      s.warned = false;
    }
    s.lastFlush = Date.now();
    if (s.again) { s.again = false; Module.brambletonFlush(); }
  });
};

// The first touch or key wakes the sound (browsers start it suspended).
if (window.BrambletonPage) {
  window.BrambletonPage.resumeAudio = function () {
    try {
      if (typeof AL !== "undefined" && AL.contexts)
        for (var id in AL.contexts) {
          var c = AL.contexts[id];
          if (c && c.audioCtx && c.audioCtx.state === "suspended") c.audioCtx.resume();
        }
    } catch (e) { console.warn(e); }
  };
}

// Tilt: the device's motion events, in the device's own axes (m/s^2, the
// accelerometer's way), turned to the screen as it is held.
window.addEventListener("devicemotion", function (e) {
  var g = e.accelerationIncludingGravity;
  if (!g || g.x === null || !Module._bt_web_motion) return;
  var a = (screen.orientation && screen.orientation.angle) || window.orientation || 0;
  var x = g.x, y = g.y;
  if (a === 90) { x = -g.y; y = g.x; }
  else if (a === 270 || a === -90) { x = g.y; y = -g.x; }
  else if (a === 180) { x = -g.x; y = -g.y; }
  Module._bt_web_motion(x, y, g.z);
});
