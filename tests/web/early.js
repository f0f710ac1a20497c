// Injected by page_test.py before the page's own script: what a visit needs
// in place first. A canvas whose pixels can be read after the frame was
// shown, and, when the visit asks for it, a browser without WebGL 2 or
// without IndexedDB (as in some private windows).
(function () {
  var q = location.search;
  var getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, attrs) {
    if (/[?&]block=webgl2/.test(q) && kind === "webgl2") return null;
    if (kind === "webgl2" || kind === "webgl") attrs = Object.assign({}, attrs || {}, { preserveDrawingBuffer: true });
    return getContext.call(this, kind, attrs);
  };
  if (/[?&]block=storage/.test(q))
    Object.defineProperty(window, "indexedDB", { get: function () { return undefined; }, configurable: true });
})();
