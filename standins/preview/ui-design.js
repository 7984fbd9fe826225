/* global window, document, fetch, setTimeout, Element */
// The preview's end of the UI designer: in UI mode it shows the focused interface flat and straight
// on, reports its layout and measurements, and answers clicks with the part under the pointer. The
// kit's layout is read again whenever the scene file changes, keeping mode, focus and selection.
(function () {
  const TYPE = "quillmoor-xr";
  const CONTROL_COLOURS = { Button: "#2b3347", Slider: "#243042", Toggle: "#243042", Segmented: "#243042" };
  const state = {
    mode: false,
    focus: null,
    selected: null,
    parts: [],
    measures: {},
    hold: false,
    scale: null,
  };

  const layer = document.createElement("div");
  layer.id = "ui-flat";
  layer.style.cssText = "position:fixed;inset:0;display:none;background:#0b1118;z-index:5;overflow:hidden";
  document.body.append(layer);

  function post(op, fields) {
    window.parent.postMessage(Object.assign({ type: TYPE, op }, fields), "*");
  }

  // Each part's children, made once per list of parts.
  let childrenBy = { parts: null, byParent: new Map() };
  function childrenOf(id) {
    if (childrenBy.parts !== state.parts) {
      const byParent = new Map();
      for (const part of state.parts) {
        const siblings = byParent.get(part.parent);
        if (siblings) siblings.push(part);
        else byParent.set(part.parent, [part]);
      }
      childrenBy = { parts: state.parts, byParent };
    }
    return childrenBy.byParent.get(id) || [];
  }

  function focused() {
    return state.focus === null
      ? null
      : state.parts.find((part) => part.use === state.focus && !part.parent) || null;
  }

  function isSelected(part) {
    const selected = state.selected;
    if (!selected || selected.use !== part.use) return false;
    return typeof selected.id !== "string" || selected.id === part.id;
  }

  function render() {
    layer.replaceChildren();
    const top = state.mode ? focused() : null;
    layer.style.display = top ? "block" : "none";
    if (!top) return null;
    const width = window.innerWidth;
    const height = window.innerHeight;
    // While a drag holds the part, the scale stays so the panel grows around its centre.
    const fit = Math.min(
      (width * 0.8) / Math.max(top.width, 0.01),
      (height * 0.8) / Math.max(top.height, 0.01),
      4000,
    );
    const scale = state.hold && state.scale ? state.scale : fit;
    state.scale = scale;
    const left = (width - top.width * scale) / 2;
    const topPx = (height - top.height * scale) / 2;
    const box = (part) => ({
      left: left + (part.x - top.x) * scale,
      top: topPx + (part.y - top.y) * scale,
      width: part.width * scale,
      height: part.height * scale,
    });
    const draw = (part) => {
      const at = box(part);
      const element = document.createElement("div");
      element.dataset.part = part.id;
      element.title = part.name || part.kind;
      const background =
        part.kind === "Panel"
          ? "#1b2130"
          : CONTROL_COLOURS[part.kind] || (part.kind === "Divider" ? "#475569" : "transparent");
      element.style.cssText = [
        "position:absolute",
        `left:${at.left}px`,
        `top:${at.top}px`,
        `width:${at.width}px`,
        `height:${at.height}px`,
        `background:${background}`,
        "border-radius:6px",
        "box-sizing:border-box",
        "display:flex;align-items:center;justify-content:center",
        "color:#f4f6fb;font:12px system-ui,sans-serif;white-space:nowrap;overflow:hidden",
        part.visible ? "" : "opacity:0.4",
        isSelected(part) ? "outline:2px solid #38bdf8" : "",
      ].join(";");
      if (part.kind === "Label")
        element.style.fontSize = `${Math.max(6, (part.letter || 0.017) * scale * 0.8)}px`;
      if (part.kind === "Panel" && part.text) {
        element.style.alignItems = "flex-start";
        element.style.paddingTop = "4px";
      }
      if (part.text && !childrenOf(part.id).length) element.textContent = part.text;
      else if (part.kind === "Panel" && part.text) element.textContent = part.text;
      layer.append(element);
      for (const child of childrenOf(part.id)) draw(child);
    };
    draw(top);
    return {
      use: top.use,
      ...box(top),
      unitsPerPixel: 1 / scale,
      children: childrenOf(top.id).map(box),
    };
  }

  function update() {
    const rect = render();
    if (state.mode && state.focus !== null) post("ui-rect", rect ? { rect } : {});
  }

  function load() {
    return fetch("/__quillmoor/ui.json", { cache: "no-store" })
      .then((answer) => answer.json())
      .then((ui) => {
        state.parts = Array.isArray(ui.parts) ? ui.parts : [];
        state.measures = ui.measures && typeof ui.measures === "object" ? ui.measures : {};
        document.body.dataset.uiParts = String(state.parts.length);
      })
      .catch(() => {
        state.parts = [];
      });
  }

  const handlers = {
    "ui-mode": (data) => {
      state.mode = data.enabled === true;
      update();
    },
    "ui-focus": (data) => {
      state.focus = typeof data.use === "string" ? data.use : null;
      state.scale = null;
      update();
    },
    "ui-select": (data) => {
      state.selected = typeof data.use === "string" ? { use: data.use, id: data.id } : null;
      render();
    },
    "ui-tree": () =>
      post("ui-tree", {
        nodes: state.parts.map((part) => ({
          id: part.id,
          parent: part.parent,
          use: part.use,
          signature: part.signature,
          kind: part.kind,
          name: part.name,
          visible: part.visible,
        })),
      }),
    "ui-measure": (data) => {
      if (typeof data.use !== "string") return;
      const measure = state.measures[data.use];
      post("ui-measure", measure ? { use: data.use, measure } : { use: data.use });
    },
    "ui-hold": (data) => {
      state.hold = data.hold === true;
      if (!state.hold) update();
    },
    "ui-replay": (data) => {
      const part = state.parts.find((entry) => entry.use === data.use && (!data.id || entry.id === data.id));
      const element = part && layer.querySelector(`[data-part="${part.id}"]`);
      if (element && element.animate)
        element.animate(
          [
            { transform: "translateY(12px) scale(0.96)", opacity: 0 },
            { transform: "none", opacity: 1 },
          ],
          {
            duration: 350,
          },
        );
    },
  };

  window.addEventListener("message", (event) => {
    if (event.source !== window.parent || window.parent === window) return;
    const data = event.data;
    if (!data || typeof data !== "object" || data.type !== TYPE || typeof data.op !== "string") return;
    if (Object.hasOwn(handlers, data.op)) handlers[data.op](data);
  });

  layer.addEventListener("click", (event) => {
    if (!state.mode) return;
    const target = event.target instanceof Element ? event.target.closest("[data-part]") : null;
    const part = target && state.parts.find((entry) => entry.id === target.dataset.part);
    if (!part) return;
    post("ui-selection", { selected: { use: part.use, signature: part.signature, id: part.id } });
  });
  window.addEventListener("resize", update);

  // The scene file is watched: a change reads the layout again without reloading the page. The
  // server answers a version request once the version is not the one named, so a change shows
  // as soon as it is written.
  let version = null;
  function watch() {
    const asked = version === null ? "" : `?after=${encodeURIComponent(version)}`;
    let retry = 0;
    fetch(`/__quillmoor/version${asked}`, { cache: "no-store" })
      .then((answer) => {
        if (!answer.ok) throw new Error(`version: ${answer.status}`);
        return answer.text();
      })
      .then((next) => {
        const changed = version !== null && next !== version;
        version = next;
        return changed ? load().then(update) : undefined;
      })
      .catch(() => {
        retry = 400;
      })
      .finally(() => setTimeout(watch, retry));
  }
  fetch("/__quillmoor/version", { cache: "no-store" })
    .then((answer) => answer.text())
    .then((first) => {
      version = first;
    })
    .catch(() => {});
  load().then(() => {
    update();
    watch();
  });
})();
