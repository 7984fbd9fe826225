// The scene objects a project's preview reports to the motion editor in these suites: a cube with
// animation, three crates to copy it to, and a character whose face has mouth shapes among other
// controls. Installed in every frame of the browser; only the preview frame is asked.
const quest = { position: [0, 0, 0], quaternion: [0, 0, 0, 1], scale: [1, 1, 1], opacity: 1, visible: true };
const visemes = Object.fromEntries(
  ["A", "B", "C", "D", "E", "F", "G", "H", "X"].map((s) => [`viseme_${s}`, 0]),
);

export const sceneObjects = [
  { id: "o-cube", target: "cube", name: "Cube", source: "App.jsx:3:5-3:40", ...quest },
  { id: "o-a", target: "crate-a", name: "Crate A", source: "App.jsx:4:5-4:40", ...quest },
  { id: "o-b", target: "crate-b", name: "Crate B", source: "App.jsx:5:5-5:40", ...quest },
  { id: "o-c", target: "crate-c", name: "Crate C", source: "App.jsx:6:5-6:40", ...quest },
  {
    id: "o-ada",
    target: "ada",
    name: "Ada",
    source: "App.jsx:7:5-7:40",
    ...quest,
    morphs: { ...visemes, browInnerUp: 0, eyeBlinkLeft: 0, jawOpen: 0 },
    morphCount: 12,
  },
].map((object) => ({
  morphs: {},
  morphCount: 0,
  bones: {},
  boneCount: 0,
  ambiguousBones: [],
  bonesTruncated: false,
  ...object,
}));

/** Answers `motion-targets` from inside a frame, and keeps the last `motion-frame` for the test. */
export function reportScene(objects) {
  if (window === window.top) return;
  window.addEventListener("message", (event) => {
    const data = event.data;
    if (!data || data.type !== "quillmoor-xr" || event.source !== window.parent) return;
    if (data.op === "motion-targets") {
      // This scene stands in for the project's: the preview's own answer is not heard.
      event.stopImmediatePropagation();
      window.parent.postMessage({ type: "quillmoor-xr", op: "motion-targets", targets: objects }, "*");
    }
    if (data.op === "motion-frame") window.__motionFrame = data;
  });
}
