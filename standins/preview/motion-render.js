/* global window, document, Blob */
// Film frames for the workspace: a picture of the requested size drawn for one take frame. For
// tests, a mode kept in the frame's storage makes it answer as old tools, stay silent, send a
// JPEG, send a frame over the size limit, or fail.
(() => {
  const TYPE = "quillmoor-xr";
  const MODE_KEY = "quillmoor-motion-render";

  // One canvas serves every frame: a film asks for hundreds of frames of one size, and a canvas
  // per frame kept that many full-size pictures alive until they were collected. `toBlob` takes
  // its copy of the picture when it is called, so the next frame may draw over it at once. The
  // canvas is opaque, so its PNG has no alpha channel: the workspace then encodes the decoded
  // picture as it is, without drawing it over black first.
  let shared = null;
  // A picture is decided by its size, projection, stereo layout and seed, and a film's frames
  // repeat a few pictures: each PNG made is kept (the last few) and sent again for the same picture.
  const recentPngs = new Map();
  const keptPngs = 16;

  function pictureSeed(request) {
    return JSON.stringify(request.samples ?? []).length + (request.shot ? 97 : 0);
  }

  async function png(request, kind) {
    const key = [request.width, request.height, request.projection, request.stereo, pictureSeed(request), kind].join(" ");
    const kept = recentPngs.get(key);
    if (kept) return kept;
    const blob = await new Promise((resolve) => draw(request).toBlob(resolve, kind));
    if (recentPngs.size >= keptPngs) recentPngs.delete(recentPngs.keys().next().value);
    recentPngs.set(key, blob);
    return blob;
  }

  function draw(request) {
    if (shared === null) shared = document.createElement("canvas");
    const canvas = shared;
    if (canvas.width !== request.width || canvas.height !== request.height) {
      canvas.width = request.width;
      canvas.height = request.height;
    }
    const context = canvas.getContext("2d", { alpha: false });
    context.clearRect(0, 0, canvas.width, canvas.height);
    const { width, height } = canvas;
    const seed = pictureSeed(request);
    if (request.projection === "equirectangular-360") {
      // A panorama: hue runs once around the horizon, light from zenith to nadir.
      for (let x = 0; x < width; x += 8) {
        const gradient = context.createLinearGradient(0, 0, 0, height);
        const hue = Math.round((x / width) * 360);
        gradient.addColorStop(0, `hsl(${hue} 70% 80%)`);
        gradient.addColorStop(1, `hsl(${hue} 70% 20%)`);
        context.fillStyle = gradient;
        context.fillRect(x, 0, 8, height);
      }
    } else if (request.stereo === "left-right") {
      context.fillStyle = "#1d4ed8";
      context.fillRect(0, 0, width / 2, height);
      context.fillStyle = "#b91c1c";
      context.fillRect(width / 2, 0, width / 2, height);
    } else {
      context.fillStyle = `hsl(${seed % 360} 50% 30%)`;
      context.fillRect(0, 0, width, height);
    }
    context.fillStyle = "#fff";
    context.font = `${Math.max(12, Math.round(height / 12))}px sans-serif`;
    context.fillText(String(seed), width / 20, height / 2);
    return canvas;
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
      reply.blob = await png(request, kind);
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
