/* global window, document, fetch, performance, Blob */
// Film frames for the workspace: the scene posed at one take frame, drawn with three.js through the
// film camera (or the preview's own camera between shots) at the requested size, projection and
// stereo layout: the picture the preview draws at that frame, without its selection marks. For tests, a mode kept in the frame's storage
// makes it answer as old tools, stay silent, send a JPEG, send a frame over the size limit, or fail.
(() => {
  const TYPE = "quillmoor-xr";
  const MODE_KEY = "quillmoor-motion-render";

  // One canvas serves every frame: a film asks for hundreds of frames of one size, and a canvas
  // per frame kept that many full-size pictures alive until they were collected. `toBlob` takes
  // its copy of the picture when it is called, so the next frame may draw over it at once. The
  // canvas is opaque, so its PNG has no alpha channel: the workspace then encodes the decoded
  // picture as it is, without drawing it over black first.
  let shared = null;
  // A picture is decided by what it shows and how, and a film's still stretches repeat a picture:
  // each PNG made is kept (the last few) and sent again for the same picture.
  const recentPngs = new Map();
  const keptPngs = 16;
  let keptScene = null;
  let modules = null;
  // A failure whose message is meant for the person exporting.
  class FrameError extends Error {}

  function drawing() {
    modules ??= Promise.all([
      import("/__quillmoor/motion-view.js"),
      import("/__quillmoor/scene-render.js"),
    ]).catch(() => {
      // Tried again at the next frame.
      modules = null;
      throw new FrameError("The preview could not load its scene drawing. Reload it and try again.");
    });
    return modules;
  }

  // The scene file is read again at most once a second, as the editor reads it: a film asks for
  // many frames a second, and reading the file for each cost more than drawing a still frame.
  let lastRead = { at: -Infinity, text: null };

  async function sceneText() {
    if (performance.now() - lastRead.at < 1000) return lastRead.text;
    const answer = await fetch("/__quillmoor/motion-scene.json", { cache: "no-store" });
    if (!answer.ok) throw new FrameError("The preview could not read its scene.");
    lastRead = { at: performance.now(), text: await answer.text() };
    return lastRead.text;
  }

  async function png(request, kind) {
    const [[view, drawer], text] = await Promise.all([drawing(), sceneText()]);
    const camera = view.filmCamera(request.shot) ?? drawer.viewCamera();
    const { width, height, projection, stereo, baselineMm } = request;
    const samples = Array.isArray(request.samples) ? request.samples : [];
    // Pictures of an earlier scene are never asked for again.
    if (text !== keptScene) {
      recentPngs.clear();
      keptScene = text;
    }
    const key = JSON.stringify([width, height, projection, stereo, baselineMm, samples, camera, kind]);
    const kept = recentPngs.get(key);
    if (kept) return kept;
    const scene = JSON.parse(text);
    const objects = view.poseTargets(Array.isArray(scene.targets) ? scene.targets : [], samples);
    if (shared === null) shared = document.createElement("canvas");
    const canvas = shared;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const context = canvas.getContext("2d", { alpha: false });
    if (!drawer.drawScene(context, objects, camera, { projection, stereo, baselineMm }))
      throw new FrameError("The preview cannot draw film frames: this browser offers no WebGL.");
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, kind));
    if (recentPngs.size >= keptPngs) recentPngs.delete(recentPngs.keys().next().value);
    recentPngs.set(key, blob);
    return blob;
  }

  async function answer(request, source, origin) {
    const mode = window.localStorage.getItem(MODE_KEY) ?? "";
    if (mode === "silence") return;
    const reply = { type: TYPE, op: "motion-rendered", requestId: request.requestId };
    if (mode === "error") {
      reply.error = "The preview could not render this frame.";
    } else if (mode === "huge") {
      reply.blob = new Blob([new Uint8Array(40000001)], { type: "image/png" });
    } else {
      const kind = mode === "jpeg" ? "image/jpeg" : "image/png";
      try {
        reply.blob = await png(request, kind);
      } catch (error) {
        reply.error =
          error instanceof FrameError ? error.message : "The preview could not render this frame.";
      }
    }
    if (mode !== "old-tools") {
      reply.projection = request.projection;
      reply.stereo = request.stereo;
    }
    source.postMessage(reply, origin);
  }

  window.addEventListener("message", (event) => {
    // Only the workspace that holds this frame may ask.
    if (event.source !== window.parent || window.parent === window) return;
    const data = event.data;
    if (!data || data.type !== TYPE || data.op !== "motion-render" || typeof data.requestId !== "string")
      return;
    const width = Number(data.width);
    const height = Number(data.height);
    if (
      !Number.isInteger(width) ||
      !Number.isInteger(height) ||
      width < 1 ||
      height < 1 ||
      width > 8192 ||
      height > 8192
    )
      return;
    void answer({ ...data, width, height }, event.source, event.origin);
  });
})();
