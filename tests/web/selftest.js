// Injected into the served page by page_test.py (the shipped page has none
// of this). It watches the game start, reads the stored settings before the
// game can touch them, taps and presses a key like a player, and posts what
// it saw to the test's server.
(function () {
  var run = /[?&]run=(\d+)/.exec(location.search);
  run = run ? +run[1] : 1;
  var report = { run: run, events: [] };
  var settingsPath = "/data/brambleton/settings.json";
  function note(what) { report.events.push(((performance.now() / 1000).toFixed(2)) + " " + what); }
  function post(path, body, type) {
    return fetch(path, { method: "POST", headers: { "Content-Type": type }, body: body });
  }
  function readSettings() {
    try { return Module.FS.readFile(settingsPath, { encoding: "utf8" }); } catch (e) { return null; }
  }
  // A page that shows its problem panel reports it at once.
  var page = window.BrambletonPage || {};
  var problemSent = false;
  function checkProblem() {
    if (problemSent || !page.failed) return;
    problemSent = true;
    report.problem = page.failed;
    post("/__report", JSON.stringify(report), "application/json");
  }
  checkProblem();
  setInterval(checkProblem, 250);
  if (!window.Module) return;
  var start = performance.now();
  var runtimeReady = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = function () {
    // The data folder has been read from IndexedDB; main() has not run yet.
    report.settingsAtStart = readSettings();
    note("runtime ready");
    if (runtimeReady) runtimeReady();
  };
  var gameReady = Module.onGameReady;
  Module.onGameReady = function () {
    report.msToTitle = Math.round(performance.now() - start);
    note("game ready in scene " + Module.brambletonScene);
    if (gameReady) gameReady();
    if (/[?&]bench=1/.test(location.search)) setTimeout(measure, 5000);
    else setTimeout(act, 1500);
  };
  // Frame times: the gaps between animation frames over ten seconds, once
  // the scene has settled (the browser shows at most 60 a second).
  function measure() {
    var times = [], busy = [], scales = [], until = performance.now() + 10000;
    (function step(t) {
      times.push(t);
      if (Module.brambletonFrame) { busy.push(Module.brambletonFrame.busyMs); scales.push(Module.brambletonFrame.renderScale); }
      if (t < until) { requestAnimationFrame(step); return; }
      var gaps = [];
      for (var i = 1; i < times.length; i++) gaps.push(times[i] - times[i - 1]);
      gaps.sort(function (a, b) { return a - b; });
      var sum = gaps.reduce(function (a, b) { return a + b; }, 0);
      report.bench = { scene: Module.brambletonScene, frames: gaps.length, meanMs: sum / gaps.length,
        p50Ms: gaps[Math.floor(gaps.length * 0.5)], p99Ms: gaps[Math.min(gaps.length - 1, Math.ceil(gaps.length * 0.99) - 1)],
        canvas: [Module.canvas.width, Module.canvas.height],
        gameBusyMeanMs: busy.reduce(function (a, b) { return a + b; }, 0) / Math.max(1, busy.length),
        renderScaleLast: scales[scales.length - 1], software: Module.brambletonFrame && Module.brambletonFrame.software };
      report.titleShot = Module.canvas.toDataURL("image/png");
      post("/__report", JSON.stringify(report), "application/json");
    })(performance.now());
  }
  function frames(n) {
    return new Promise(function (done) {
      (function step() { if (n-- <= 0) done(); else requestAnimationFrame(step); })();
    });
  }
  function touch(type, x, y, id) {
    var canvas = Module.canvas, r = canvas.getBoundingClientRect();
    var t = new Touch({ identifier: id, target: canvas, clientX: r.left + x, clientY: r.top + y,
      pageX: r.left + x, pageY: r.top + y, screenX: x, screenY: y });
    var list = type === "touchend" ? [] : [t];
    canvas.dispatchEvent(new TouchEvent(type, { touches: list, targetTouches: list, changedTouches: [t],
      bubbles: true, cancelable: true }));
  }
  function key(type, code, keyCode) {
    var e = new KeyboardEvent(type, { key: code === "Enter" ? "Enter" : code, code: code, bubbles: true, cancelable: true });
    Object.defineProperty(e, "keyCode", { get: function () { return keyCode; } });
    Object.defineProperty(e, "which", { get: function () { return keyCode; } });
    window.dispatchEvent(e);
  }
  async function act() {
    try {
      report.sceneAtTitle = Module.brambletonScene;
      report.problemShown = !document.getElementById("problem").classList.contains("hidden");
      report.notice = document.getElementById("notice").classList.contains("hidden") ? "" : document.getElementById("notice-text").textContent;
      report.tapToStartShown = !document.getElementById("start").classList.contains("hidden");
      await frames(2);
      report.titleShot = Module.canvas.toDataURL("image/png");
      report.canvasSize = [Module.canvas.width, Module.canvas.height];
      // A tap (it also lets the sound start), then a key, as a player would.
      var p = new PointerEvent("pointerdown", { bubbles: true, pointerType: "touch" });
      window.dispatchEvent(p);
      touch("touchstart", 640, 360, 7);
      await frames(3);
      touch("touchend", 640, 360, 7);
      await frames(3);
      report.tapToStartAfterTap = !document.getElementById("start").classList.contains("hidden");
      key("keydown", "ArrowDown", 40);
      await frames(3);
      key("keyup", "ArrowDown", 40);
      await frames(3);
      key("keydown", "Enter", 13);
      await frames(3);
      key("keyup", "Enter", 13);
      await frames(30);
      report.sceneAfterInput = Module.brambletonScene;
      report.afterShot = Module.canvas.toDataURL("image/png");
      // What the game has stored by now, once the copy to IndexedDB is done.
      var waited = 0;
      while ((BrambletonStorage.busy || BrambletonStorage.again) && waited < 100) { await frames(1); waited++; }
      report.storageLoaded = BrambletonStorage.loaded;
      report.settingsAtEnd = readSettings();
      note("done");
    } catch (e) {
      report.error = String(e && e.stack || e);
    }
    post("/__report", JSON.stringify(report), "application/json");
  }
  window.addEventListener("error", function (e) { note("page error: " + e.message); });
  setTimeout(function () {
    if (!report.msToTitle) {
      report.error = "the game did not reach its first scene; page says: " + (window.BrambletonPage && window.BrambletonPage.failed);
      post("/__report", JSON.stringify(report), "application/json");
    }
  }, 100000);
})();
