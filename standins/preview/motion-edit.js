/* global window, document, fetch, localStorage, crypto, requestAnimationFrame, cancelAnimationFrame, setTimeout, clearTimeout */
// The preview as the motion editor's viewport: it lists what can be animated, poses the scene at the
// editor's frame, lets the person pick and drag objects and shot cameras with handles, draws the
// motion path and the shot's view, and shows the in-preview editing panel. For tests, a mode kept in
// the frame's storage makes it answer with an error, or leave for a page of another origin.
(() => {
  const TYPE = "quillmoor-xr";
  const MODE_KEY = "quillmoor-motion-preview";
  const HANDLE_REACH = 18;
  let view = null;
  let drawer = null;
  let listAnswers = null;
  // The scene file's text as last read: an unchanged text is not parsed again.
  let sceneText = null;
  // The editor sends its state again every second; the same message again changes nothing here.
  const RESENT = new Set([
    "motion-edit",
    "motion-frame",
    "motion-panel",
    "motion-camera-edit",
  ]);
  const lastState = new Map();
  // What the editor set; leaving motion editing drops all of it and the scene shows as written.
  const editing = () => ({
    active: false,
    enabled: false,
    samples: [],
    path: [],
    shot: null,
    transform: null,
    cameraEdit: null,
    panel: null,
    drag: null,
  });
  const state = Object.assign(editing(), {
    targets: [],
    selectedId: null,
    camera: null,
    handle: null,
    cameraHandle: null,
  });

  const layer = document.createElement("div");
  layer.id = "motion-layer";
  layer.style.cssText = "position:fixed;inset:0;display:none;z-index:4";
  const canvas = document.createElement("canvas");
  canvas.id = "motion-view";
  canvas.style.cssText = "display:block;width:100%;height:100%";
  const caption = document.createElement("div");
  caption.id = "motion-caption";
  caption.style.cssText =
    "position:absolute;left:8px;top:6px;color:#e2e8f0;font:12px system-ui;pointer-events:none";
  const panel = document.createElement("div");
  panel.id = "motion-panel";
  panel.setAttribute("role", "group");
  panel.setAttribute("aria-label", "Preview editing panel");
  panel.style.cssText =
    "position:absolute;right:8px;top:8px;display:none;flex-direction:column;gap:4px;padding:6px;background:#0f172aee;border:1px solid #334155;border-radius:4px;color:#e2e8f0;font:12px system-ui";
  layer.append(canvas, caption, panel);
  document.body.append(layer);

  function post(op, fields) {
    window.parent.postMessage(Object.assign({ type: TYPE, op }, fields), "*");
  }

  const record = (value) =>
    value && typeof value === "object" && !Array.isArray(value) ? value : null;

  function mode() {
    try {
      return localStorage.getItem(MODE_KEY) || "";
    } catch {
      return "";
    }
  }

  function posed() {
    return view.poseTargets(state.targets, state.samples);
  }

  function currentCamera() {
    return state.shot ? view.shotCamera(state.shot, "start") : state.camera;
  }

  function withDrag(objects) {
    const drag = state.drag;
    if (!drag || drag.kind !== "object" || !drag.pose) return objects;
    return objects.map((object) =>
      object.id === drag.id ? Object.assign({}, object, drag.pose) : object,
    );
  }

  function cameraEditPose() {
    const edit = state.cameraEdit;
    if (!edit) return null;
    if (state.drag && state.drag.kind === "camera" && state.drag.pose)
      return state.drag.pose;
    return view.shotCamera(edit.shot, edit.endpoint);
  }

  function draw() {
    if (!view) return;
    layer.style.display = state.active ? "block" : "none";
    const interactive =
      state.enabled || (state.panel && state.panel.enabled) || state.cameraEdit;
    layer.style.pointerEvents = state.active && interactive ? "auto" : "none";
    if (!state.active) return;
    const width = (canvas.width = Math.max(1, window.innerWidth));
    const height = (canvas.height = Math.max(1, window.innerHeight));
    const camera = currentCamera();
    const g = canvas.getContext("2d");
    const objects = withDrag(posed());
    if (drawer) {
      drawer.drawScene(g, objects, camera);
    } else {
      g.fillStyle = "#0c1620";
      g.fillRect(0, 0, width, height);
    }
    const boxes = view.layoutTargets(objects, camera, width, height);
    state.handle = null;
    for (const box of boxes) drawMarks(g, box);
    drawPath(g, camera, width, height);
    drawCameraHandle(g, camera, width, height);
    if (state.shot) {
      g.strokeStyle = "#fbbf24";
      g.lineWidth = 3;
      g.strokeRect(12, 12, width - 24, height - 24);
    }
    caption.textContent = state.shot ? "Film camera · " + state.shot.name : "";
    layer.dataset.selected = state.selectedId || "";
    layer.dataset.handle = state.handle ? JSON.stringify(state.handle) : "";
    layer.dataset.cameraHandle = state.cameraHandle
      ? JSON.stringify(state.cameraHandle)
      : "";
    layer.dataset.pathPoints = String(state.path.length);
    layer.dataset.boxes = JSON.stringify(
      boxes.map(({ object, x, y, size }) => ({
        id: object.id,
        name: object.name,
        x: Math.round(x + size / 2),
        y: Math.round(y + size / 2),
      })),
    );
    layer.dataset.shot = state.shot ? state.shot.name : "";
  }

  // The selection's outline and the transform handle, over the drawn scene.
  function drawMarks(g, box) {
    const { object, x, y, size } = box;
    if (object.id === state.selectedId) {
      g.strokeStyle = "#38bdf8";
      g.lineWidth = 3;
      g.strokeRect(x - 4, y - 4, size + 8, size + 8);
    }
    const info = state.transform;
    if (
      !info ||
      info.locked ||
      !info.mode ||
      info.target === undefined ||
      object.target !== info.target
    )
      return;
    if (state.handle) return;
    const cx = x + size / 2;
    const cy = y + size / 2;
    // The grip sits to the right of the object; dragging it moves, turns or grows the object.
    const grip = { x: Math.round(cx + size / 2 + 24), y: Math.round(cy) };
    g.strokeStyle = g.fillStyle = {
      translate: "#ef4444",
      rotate: "#22c55e",
      scale: "#3b82f6",
    }[info.mode];
    g.lineWidth = 3;
    g.beginPath();
    g.moveTo(cx, cy);
    g.lineTo(grip.x, grip.y);
    g.stroke();
    if (info.mode === "rotate") {
      g.beginPath();
      g.arc(cx, cy, size / 2 + 24, 0, Math.PI * 2);
      g.stroke();
    }
    g.fillRect(grip.x - 6, grip.y - 6, 12, 12);
    state.handle = {
      mode: info.mode,
      target: info.target,
      id: object.id,
      x: grip.x,
      y: grip.y,
      metre: box.metre,
    };
  }

  function drawPath(g, camera, width, height) {
    const points = state.path
      .map((point) => view.project(camera, width, height, point))
      .filter(Boolean);
    if (points.length < 2) return;
    g.strokeStyle = "#f472b6";
    g.lineWidth = 2;
    g.setLineDash([6, 4]);
    g.beginPath();
    points.forEach((point, i) =>
      i === 0 ? g.moveTo(point.x, point.y) : g.lineTo(point.x, point.y),
    );
    g.stroke();
    g.setLineDash([]);
  }

  function drawCameraHandle(g, camera, width, height) {
    state.cameraHandle = null;
    const edit = state.cameraEdit;
    const pose = cameraEditPose();
    if (!edit || !pose || state.shot) return;
    const at = view.project(camera, width, height, pose.position);
    if (!at) return;
    const ahead = view.rotate(pose.quaternion, [0, 0, -0.4]);
    const tip = view.project(
      camera,
      width,
      height,
      pose.position.map((value, axis) => value + ahead[axis]),
    );
    g.strokeStyle = g.fillStyle = edit.locked ? "#64748b" : "#fbbf24";
    g.lineWidth = 2;
    g.strokeRect(at.x - 12, at.y - 8, 24, 16);
    if (tip) {
      g.beginPath();
      g.moveTo(at.x, at.y);
      g.lineTo(tip.x, tip.y);
      g.stroke();
    }
    g.fillText(
      (edit.endpoint === "start" ? "Opening" : "Ending") +
        " camera · " +
        edit.shot.name,
      at.x + 16,
      at.y - 10,
    );
    state.cameraHandle = {
      mode: edit.mode,
      endpoint: edit.endpoint,
      locked: edit.locked,
      x: Math.round(at.x),
      y: Math.round(at.y),
    };
  }

  function showPanel() {
    const shown =
      state.active && state.panel && state.panel.enabled && state.panel.info;
    panel.style.display = shown ? "flex" : "none";
    panel.replaceChildren();
    if (!shown) return;
    const info = state.panel.info;
    const line = document.createElement("div");
    line.id = "motion-panel-state";
    line.textContent =
      info.name +
      " · frame " +
      info.frame +
      " of " +
      info.last +
      (info.shotName ? " · " + info.shotName : "") +
      (info.dirty ? " · unsaved" : "");
    const row = document.createElement("div");
    row.style.cssText = "display:flex;flex-wrap:wrap;gap:4px;max-width:260px";
    const selected = posed().find(
      (object) => object.target !== undefined && object.target === info.target,
    );
    for (const { label, control } of view.panelControls(
      info,
      selected,
      state.camera,
    )) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = label;
      button.disabled =
        info.locked === true &&
        ["key", "undo", "save", "capture-shot"].includes(control.action);
      button.addEventListener("click", () => post("motion-control", control));
      row.append(button);
    }
    panel.append(line, row);
  }

  // Messages come in bursts (a seek brings the pose, the handles and the panel): the layer is drawn
  // once for them at the next frame, or shortly after where a hidden frame gets no frames.
  let refreshing = null;
  function refresh() {
    if (refreshing !== null) return;
    const now = () => {
      if (refreshing === null) return;
      cancelAnimationFrame(refreshing.frame);
      clearTimeout(refreshing.timer);
      refreshing = null;
      draw();
      showPanel();
    };
    refreshing = {
      frame: requestAnimationFrame(now),
      timer: setTimeout(now, 50),
    };
  }

  function stop() {
    lastState.clear();
    Object.assign(state, editing());
    refresh();
  }

  function answerTargets(data) {
    const chosen = mode();
    if (chosen === "error") {
      post("motion-error", {
        message: "The preview could not read the scene's animated objects.",
      });
      return;
    }
    if (chosen === "foreign-origin") {
      // A page of another origin in the same frame, claiming to be this preview.
      const forged = {
        type: TYPE,
        op: "motion-targets",
        targets: [{ id: "forged", name: "Forged object", source: "" }],
      };
      const script =
        "setInterval(() => parent.postMessage(" +
        JSON.stringify(forged) +
        ", '*'), 200)";
      window.location.href =
        "data:text/html," +
        encodeURIComponent("<script>" + script + "</script>");
      return;
    }
    fetch("/__quillmoor/motion-scene.json", { cache: "no-store" })
      .then((answer) => answer.text())
      .then((text) => {
        if (text !== sceneText) {
          const scene = JSON.parse(text);
          state.targets = Array.isArray(scene.targets) ? scene.targets : [];
          sceneText = text;
        }
        const targets = posed().map((object) => {
          const listed = Object.assign({}, object);
          delete listed.shape;
          delete listed.color;
          return listed;
        });
        const { changed, fields } = listAnswers(targets, data.revision);
        post("motion-targets", fields);
        if (changed) refresh();
      })
      .catch(() =>
        post("motion-error", {
          message: "The preview could not read the scene's animated objects.",
        }),
      );
  }

  const handlers = {
    "motion-edit": (data) => {
      state.active = true;
      state.enabled = data.enabled === true;
      refresh();
    },
    "motion-targets": answerTargets,
    "motion-transform": (data) => {
      const info = record(data.info);
      state.transform = info && {
        target: typeof info.target === "string" ? info.target : undefined,
        mode: info.mode,
        locked: info.locked === true,
      };
      refresh();
    },
    select: (data) => {
      state.selectedId = typeof data.id === "string" ? data.id : null;
      refresh();
    },
    "motion-frame": (data) => {
      state.active = true;
      state.samples = Array.isArray(data.samples) ? data.samples : [];
      const path = record(data.path);
      state.path =
        path && Array.isArray(path.points)
          ? path.points
              .map((point) => view.finiteVector(point, 3))
              .filter(Boolean)
          : [];
      state.shot = view.filmCamera(data.shot) ? data.shot : null;
      refresh();
    },
    "motion-panel": (data) => {
      state.panel = { enabled: data.enabled === true, info: record(data.info) };
      showPanel();
    },
    "motion-camera-edit": (data) => {
      const info = record(data.info);
      const shot = info && record(info.shot);
      state.cameraEdit =
        shot && (info.endpoint === "start" || info.endpoint === "end")
          ? Object.assign({}, info, { shot })
          : null;
      refresh();
    },
    "motion-camera-capture": (data) => {
      if (typeof data.requestId !== "string") return;
      const { position, quaternion, fov, near, far } = state.camera;
      post("motion-camera-state", {
        requestId: data.requestId,
        camera: { position, quaternion, fov, near, far },
      });
    },
    "motion-stop": stop,
  };

  window.addEventListener("message", (event) => {
    // Only the workspace that holds this frame may drive it.
    if (!view || event.source !== window.parent || window.parent === window)
      return;
    const data = event.data;
    if (
      !data ||
      typeof data !== "object" ||
      data.type !== TYPE ||
      typeof data.op !== "string"
    )
      return;
    if (!Object.hasOwn(handlers, data.op)) return;
    if (RESENT.has(data.op)) {
      if (view.sameData(lastState.get(data.op), data)) return;
      lastState.set(data.op, data);
    }
    handlers[data.op](data);
  });

  // The person's view is the preview's camera: film frames without a film camera look through it.
  function moveCamera(camera) {
    state.camera = camera;
    if (drawer) drawer.setViewCamera(camera);
  }

  const near = (point, x, y) =>
    point && Math.hypot(point.x - x, point.y - y) <= HANDLE_REACH;

  canvas.addEventListener("pointerdown", (event) => {
    const x = event.offsetX;
    const y = event.offsetY;
    const edit = state.cameraEdit;
    if (edit && !edit.locked && near(state.cameraHandle, x, y)) {
      state.drag = {
        kind: "camera",
        x,
        y,
        start: view.shotCamera(edit.shot, edit.endpoint),
        pose: null,
      };
      canvas.setPointerCapture(event.pointerId);
      return;
    }
    if (near(state.handle, x, y)) {
      const object = posed().find((item) => item.id === state.handle.id);
      state.drag = {
        kind: "object",
        id: object.id,
        target: object.target,
        mode: state.handle.mode,
        metre: state.handle.metre,
        x,
        y,
        start: object,
        pose: null,
      };
      canvas.setPointerCapture(event.pointerId);
      return;
    }
    const hit = view.pickAt(
      view.layoutTargets(posed(), currentCamera(), canvas.width, canvas.height),
      x,
      y,
    );
    if (state.enabled) {
      post(
        "motion-selection",
        hit
          ? Object.assign(
              { id: hit.object.id },
              hit.object.target === undefined
                ? {}
                : { target: hit.object.target },
            )
          : {},
      );
      if (!hit) state.drag = { kind: "view", x, y, start: state.camera };
    } else if (
      hit &&
      hit.object.target !== undefined &&
      state.panel &&
      state.panel.enabled
    ) {
      post("motion-control", { action: "select", target: hit.object.target });
    }
  });

  canvas.addEventListener("pointermove", (event) => {
    const drag = state.drag;
    if (!drag) return;
    const dx = event.offsetX - drag.x;
    const dy = event.offsetY - drag.y;
    if (drag.kind === "object")
      drag.pose = view.dragTransform(drag.mode, drag.start, dx, dy, drag.metre);
    else if (drag.kind === "camera")
      drag.pose = view.dragCamera(state.cameraEdit.mode, drag.start, dx, dy);
    else
      moveCamera(
        Object.assign(
          {},
          drag.start,
          view.dragCamera("translate", drag.start, -dx, -dy),
        ),
      );
    draw();
  });

  canvas.addEventListener("pointerup", () => {
    const drag = state.drag;
    state.drag = null;
    if (drag && drag.pose && drag.kind === "object") {
      const { position, quaternion, scale } = drag.pose;
      post("motion-transform-commit", {
        target: drag.target,
        position,
        quaternion,
        scale,
      });
    }
    if (drag && drag.pose && drag.kind === "camera" && state.cameraEdit) {
      const edit = state.cameraEdit;
      post("motion-control", {
        action: "camera-pose",
        id: edit.id,
        endpoint: edit.endpoint,
        frame: edit.frame,
        position: drag.pose.position,
        quaternion: drag.pose.quaternion,
      });
    }
    draw();
  });

  canvas.addEventListener("wheel", (event) => {
    const { position } = state.camera;
    moveCamera(
      Object.assign({}, state.camera, {
        position: [
          position[0],
          position[1],
          Math.max(0.5, position[2] + event.deltaY / 500),
        ],
      }),
    );
    draw();
  });
  window.addEventListener("resize", draw);

  // Without the drawing (no three.js) the editor still works over a plain background.
  Promise.all([
    import("/__quillmoor/motion-view.js"),
    import("/__quillmoor/scene-render.js").catch(() => null),
  ]).then(([viewModule, drawerModule]) => {
    drawer = drawerModule;
    view = viewModule;
    listAnswers = viewModule.targetListAnswers(crypto.randomUUID());
    state.camera = Object.assign({}, drawer ? drawer.viewCamera() : viewModule.VIEW_CAMERA);
  });
})();
