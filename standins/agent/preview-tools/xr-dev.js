/* global window, document, localStorage, fetch, navigator, setTimeout, setInterval, clearInterval */
// Development only: the emulated headset and this preview's end of the workspace's message channel.
// It draws the scene that the project's JSX describes and answers the workspace's requests.
(function () {
  const TYPE = "quillmoor-xr";
  const DEVICES = { quest3: "Quest 3", glasses: "Meta VR Glasses" };
  const ROOMS = ["living_room", "meeting_room", "music_room", "office_large", "office_small"];

  function stored(key, allowed, fallback) {
    try {
      const value = localStorage.getItem(key);
      return allowed.includes(value) ? value : fallback;
    } catch {
      return fallback;
    }
  }
  function keep(key, value) {
    try {
      localStorage.setItem(key, value);
    } catch {
      // A preview without storage starts with the defaults every time.
    }
  }

  const state = {
    device: stored("quillmoor-xr-device", Object.keys(DEVICES), "quest3"),
    room: stored("quillmoor-xr-room", ROOMS, "living_room"),
    session: "none",
    objects: [],
    selected: null,
    highlighted: new Set(),
    voice: false,
    voiceState: "off",
    camera: "off",
    // The scene as the JSX wrote it: recordings start from it and replays play over it.
    base: [],
    // The emulated controllers, driven by the pointer while in AR/VR.
    controllers: {
      left: { position: [-0.2, 1.2, -0.3], orientation: [0, 0, 0, 1], pressed: false },
      right: { position: [0.2, 1.2, -0.3], orientation: [0, 0, 0, 1], pressed: false },
    },
    grabs: null,
    drag: null,
    recording: null,
  };
  // The session module (frames, grabbing, scene snapshots), the view (camera projection, picking)
  // and the scene's drawing with three.js, served beside the scene.
  let session = null;
  let view = null;
  let drawer = null;
  let loaded = false;

  const canvas = document.createElement("canvas");
  canvas.id = "scene";
  const bar = document.createElement("div");
  bar.id = "xr-status";
  const enter = button("Enter VR", () => {
    state.session = state.session === "none" ? "vr" : "none";
    enter.textContent = state.session === "none" ? "Enter VR" : "Exit VR";
    render();
  });
  const talk = button("Talk", () => post("voice-toggle", {}));
  talk.id = "xr-talk";
  talk.hidden = true;
  const camera = button("Camera", askCamera);
  const status = document.createElement("span");
  status.id = "xr-state";
  bar.append(enter, talk, camera, status);
  document.body.append(canvas, bar);

  function button(label, onClick) {
    const element = document.createElement("button");
    element.type = "button";
    element.textContent = label;
    element.addEventListener("click", onClick);
    return element;
  }

  function post(op, fields, transfer = []) {
    window.parent.postMessage(Object.assign({ type: TYPE, op }, fields), "*", transfer);
  }

  function askCamera() {
    state.camera = "asking";
    showState();
    navigator.mediaDevices
      .getUserMedia({ video: true })
      .then((stream) => {
        state.camera = "on";
        for (const track of stream.getTracks()) track.stop();
      })
      .catch((error) => {
        state.camera = "refused (" + (error && error.name ? error.name : "error") + ")";
      })
      .finally(showState);
  }

  function showState() {
    status.textContent =
      DEVICES[state.device] +
      " · " +
      state.room.replace("_", " ") +
      (state.session === "none" ? "" : " · in VR") +
      (state.recording ? " · recording" : "") +
      " · camera " +
      state.camera +
      (state.voice ? " · talk " + state.voiceState : "");
    talk.hidden = !state.voice;
    talk.textContent = state.voiceState === "off" ? "Talk" : "Talk (" + state.voiceState + ")";
  }

  // Where each object stands on a picture of that size, seen from the preview's camera: the
  // squares that clicks pick and outlines mark.
  function layout(width, height) {
    return view && drawer ? view.layoutTargets(state.objects, drawer.viewCamera(), width, height) : [];
  }

  function draw(target, width, height) {
    const g = target.getContext("2d");
    if (drawer) {
      drawer.drawScene(g, state.objects, drawer.viewCamera());
    } else {
      g.fillStyle = "#101820";
      g.fillRect(0, 0, width, height);
      g.fillStyle = "#cbd5e1";
      g.font = "14px system-ui, sans-serif";
      g.fillText(loaded ? "The scene cannot be drawn: the preview's drawing did not load." : "", 12, 24);
    }
    for (const { object, x, y, size } of layout(width, height)) {
      const outline =
        object.id === state.selected ? "#38bdf8" : state.highlighted.has(object.id) ? "#facc15" : null;
      if (outline) {
        g.strokeStyle = outline;
        g.lineWidth = 4;
        g.strokeRect(x - 4, y - 4, size + 8, size + 8);
      }
    }
  }

  function render() {
    canvas.width = window.innerWidth;
    canvas.height = Math.max(1, window.innerHeight - bar.offsetHeight);
    draw(canvas, canvas.width, canvas.height);
    canvas.dataset.selected = state.selected || "";
    canvas.dataset.highlighted = [...state.highlighted].join(" ");
    showState();
  }

  function sceneNodes() {
    const nodes = state.objects.map((object) => {
      const node = {
        id: object.id,
        parent: object.parent,
        type: object.type,
        source: object.source,
        visible: object.visible,
      };
      if (object.name !== undefined) node.name = object.name;
      return node;
    });
    if (state.session !== "none") {
      nodes.push({ id: "rig", parent: null, type: "Group", name: "XR rig", visible: true, rig: true });
      for (const hand of ["left", "right"])
        nodes.push({
          id: "rig-" + hand,
          parent: "rig",
          type: "Group",
          name: hand + " controller",
          visible: true,
          rig: true,
        });
    }
    return nodes;
  }

  // The objects the JSX at that line writes: the innermost ones whose element spans the line.
  function highlightLine(file, line) {
    const spanning = state.objects.filter((object) => {
      const match = /^(.+):(\d+):\d+-(\d+):\d+$/.exec(object.source || "");
      return match && match[1] === file && line >= Number(match[2]) && line <= Number(match[3]);
    });
    const parents = new Set(spanning.map((object) => object.parent));
    state.highlighted = new Set(
      spanning.filter((object) => !parents.has(object.id)).map((object) => object.id),
    );
    render();
  }

  function picture() {
    const shot = document.createElement("canvas");
    shot.width = 1280;
    shot.height = 720;
    draw(shot, 1280, 720);
    return shot.toDataURL("image/jpeg", 0.85);
  }

  const copyObjects = (objects) =>
    objects.map((object) => Object.assign({}, object, { position: [...object.position] }));

  function currentFrame() {
    const pose = (controller) => ({
      position: [...controller.position],
      orientation: [...controller.orientation],
      pressed: controller.pressed,
    });
    return {
      t: state.recording ? Date.now() - state.recording.started : 0,
      head: { position: [0, 1.6, 0], orientation: [0, 0, 0, 1] },
      controllers: { left: pose(state.controllers.left), right: pose(state.controllers.right) },
    };
  }

  // Every change of the controllers goes through the frame that a recording keeps, so a replay
  // moves the objects exactly as the live session did.
  function pushFrame() {
    if (!session) return;
    const frame = currentFrame();
    state.grabs = state.grabs || session.newGrabs();
    session.applyFrame(state.objects, state.grabs, frame);
    // A recording sent as text keeps each frame's text as it comes, so stopping only joins them; one
    // sent as bytes keeps each frame's bytes, so stopping only closes them.
    const recording = state.recording;
    if (recording && recording.bytes) recording.bytes.push(frame);
    else if (recording) recording.frames.push(recording.asText ? JSON.stringify(frame) : frame);
    render();
  }

  function mode() {
    return state.session === "ar" ? "immersive-ar" : "immersive-vr";
  }

  function startRecording(data) {
    if (state.session === "none")
      return post("error", { message: "Enter VR in the preview first, then record." });
    if (!session)
      return post("error", { message: "This preview cannot record: its session module did not load." });
    state.objects = copyObjects(state.base);
    state.grabs = session.newGrabs();
    const kind = { format: "xr-dev-session", version: 1 };
    state.recording = {
      kind,
      started: Date.now(),
      frames: [],
      timer: setInterval(pushFrame, 50),
      // The workspace asks for the recording as text once told at `ready` that this preview sends it:
      // one copied string reaches the workspace instead of a copy of every frame object.
      asText: data.asText === true,
      // Or as the UTF-8 bytes of that text, handed over to the workspace without a copy.
      bytes: data.asBytes === true && session.RecordingBytes ? new session.RecordingBytes(kind) : null,
    };
    pushFrame();
  }

  function stopRecording() {
    const recording = state.recording;
    if (!recording) return post("error", { message: "Nothing is being recorded." });
    clearInterval(recording.timer);
    pushFrame();
    state.recording = null;
    render();
    const kind = recording.kind;
    // The same text JSON.stringify gives the whole recording: its members, then the frames' texts.
    const asText = () => `${JSON.stringify(kind).slice(0, -1)},"frames":[${recording.frames.join(",")}]}`;
    const bytes = recording.bytes && recording.bytes.finish();
    let sent;
    if (bytes) sent = { recordingBytes: bytes };
    else if (recording.asText) sent = { recordingText: asText() };
    else sent = { recording: { ...kind, frames: recording.frames } };
    const fields = {
      ...sent,
      device: state.device,
      frames: bytes ? recording.bytes.count : recording.frames.length,
      mode: mode(),
      room: state.room,
      screenshot: picture(),
      scene: session.sceneSnapshot(state.objects),
    };
    post("recording", fields, bytes ? [bytes.buffer] : []);
  }

  // The workspace sends the recording as its text once told at `ready` that this preview reads it:
  // one copied string reaches the frame instead of a copy of every frame object. Its frames are
  // found in one pass and each is built only when the replay reaches it.
  function replayedFrames(data) {
    if (typeof data.recordingText === "string") return session.framesOfText(data.recordingText);
    const recording = data.recording && typeof data.recording === "object" ? data.recording : null;
    return recording && Array.isArray(recording.frames) ? recording.frames : null;
  }

  function replay(data) {
    if (!session)
      return post("error", { message: "This preview cannot replay: its session module did not load." });
    const frames = replayedFrames(data);
    if (!frames) return post("error", { message: "The replay has no frames." });
    let objects;
    try {
      objects = session.replayFrames(state.base, frames);
    } catch {
      // A frame that is not JSON, found as the replay reached it: the scene stays as it was.
      return post("error", { message: "The replay has no frames." });
    }
    const options = data.options && typeof data.options === "object" ? data.options : {};
    if (ROOMS.includes(options.room) && options.room !== state.room) {
      state.room = options.room;
      post("room", { room: state.room });
    }
    state.session = options.mode === "immersive-ar" ? "ar" : "vr";
    enter.textContent = "Exit VR";
    state.grabs = null;
    state.objects = objects;
    render();
    post("replayed", { scene: session.sceneSnapshot(state.objects), screenshot: picture() });
  }

  const handlers = {
    tree: () => post("tree", { nodes: sceneNodes() }),
    select: (data) => {
      state.selected = typeof data.id === "string" ? data.id : null;
      render();
    },
    highlight: (data) => {
      if (typeof data.file === "string" && typeof data.line === "number") highlightLine(data.file, data.line);
    },
    picture: () => post("picture", { jpeg: picture() }),
    device: (data) => {
      if (!(data.device in DEVICES)) return;
      keep("quillmoor-xr-device", data.device);
      window.location.reload();
    },
    room: (data) => {
      if (!ROOMS.includes(data.room)) return;
      state.room = data.room;
      keep("quillmoor-xr-room", data.room);
      render();
      post("room", { room: state.room });
    },
    "voice-button": (data) => {
      state.voice = data.enabled === true;
      showState();
    },
    "voice-state": (data) => {
      if (typeof data.state === "string") state.voiceState = data.state;
      showState();
    },
    record: startRecording,
    stop: stopRecording,
    replay,
  };

  window.addEventListener("message", (event) => {
    // Only the workspace that holds this frame may drive it.
    if (event.source !== window.parent || window.parent === window) return;
    const data = event.data;
    if (!data || typeof data !== "object" || data.type !== TYPE || typeof data.op !== "string") return;
    if (Object.hasOwn(handlers, data.op)) handlers[data.op](data);
  });

  // The nearest object drawn under the pointer, or null.
  function hitAt(event) {
    const rect = canvas.getBoundingClientRect();
    const boxes = layout(canvas.width, canvas.height);
    return view ? view.pickAt(boxes, event.clientX - rect.left, event.clientY - rect.top) : null;
  }

  canvas.addEventListener("click", (event) => {
    const hit = hitAt(event);
    post("picked", hit ? { id: hit.object.id, source: hit.object.source } : {});
  });
  window.addEventListener("resize", render);

  // In AR/VR the pointer is the right controller: pressing on an object grabs it, dragging moves it.
  canvas.addEventListener("pointerdown", (event) => {
    if (state.session === "none") return;
    const hit = hitAt(event);
    const right = state.controllers.right;
    right.position = hit ? [...hit.object.position] : [0, -10, 0];
    right.pressed = true;
    // A drag moves the controller in the plane of what it holds: so many pixels a metre there.
    state.drag = { x: event.clientX, y: event.clientY, metre: hit ? hit.metre : 100 };
    pushFrame();
  });
  window.addEventListener("pointermove", (event) => {
    const drag = state.drag;
    if (!drag) return;
    const right = state.controllers.right;
    right.position = [
      right.position[0] + (event.clientX - drag.x) / drag.metre,
      right.position[1] - (event.clientY - drag.y) / drag.metre,
      right.position[2],
    ];
    drag.x = event.clientX;
    drag.y = event.clientY;
    pushFrame();
  });
  window.addEventListener("pointerup", () => {
    if (!state.drag) return;
    state.drag = null;
    state.controllers.right.pressed = false;
    pushFrame();
  });

  // Without the session module the preview still shows and answers, and recording and replaying
  // say they cannot; without the drawing it still answers, and says it cannot draw.
  const load = (path) => import(path).catch(() => null);
  Promise.all([
    load("/__quillmoor/xr-session.js"),
    load("/__quillmoor/motion-view.js"),
    load("/__quillmoor/scene-render.js"),
  ])
    .then((modules) => {
      [session, view, drawer] = modules;
      loaded = true;
    })
    .then(() => fetch("/__quillmoor/scene.json", { cache: "no-store" }))
    .then((answer) => answer.json())
    .then((scene) => {
      state.objects = Array.isArray(scene.objects) ? scene.objects : [];
      state.base = copyObjects(state.objects);
      document.body.dataset.objects = String(state.objects.length);
    })
    .catch(() => {
      status.textContent = "The scene could not be read.";
    })
    .finally(() => {
      render();
      document.body.dataset.ready = "true";
      post("ready", { device: state.device, textReplay: true, textRecording: true, bytesRecording: true });
      post("room", { room: state.room });
      setTimeout(render, 0);
    });
})();
