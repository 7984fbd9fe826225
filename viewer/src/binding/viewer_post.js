// Runs inside the module once its classes are registered: every error of a Viewer call leaves as a
// plain text, and free releases the viewer at once (the wrapper's finaliser releases a viewer that
// is dropped without it).
addOnPostRun(() => {
  const text = (error) =>
    typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
  const NativeViewer = Module["Viewer"];
  for (const name of ["load", "orbit", "zoom", "render", "size", "triangles"]) {
    const method = NativeViewer.prototype[name];
    NativeViewer.prototype[name] = function (...args) {
      try {
        return method.apply(this, args);
      } catch (error) {
        throw text(error);
      }
    };
  }
  NativeViewer.prototype["free"] = function () {
    if (!this.isDeleted()) this.delete();
  };
  function Viewer(canvas) {
    try {
      return new NativeViewer(...arguments);
    } catch (error) {
      throw text(error);
    }
  }
  Viewer.prototype = NativeViewer.prototype;
  Module["Viewer"] = Viewer;
});
