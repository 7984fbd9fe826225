// The motion editor's view of the preview's scene, without the page: posing the objects with the
// editor's samples, projecting them through a camera, picking, what a handle drag does to an object
// or a shot camera, and the commands of the in-preview editing panel.

/** The preview's own camera until the person moves it. */
export const VIEW_CAMERA = Object.freeze({
  position: [0, 1.2, 3],
  quaternion: [0, 0, 0, 1],
  fov: 50,
  near: 0.1,
  far: 100,
});
/** An object's drawn size in metres at scale 1. */
const OBJECT_SIZE = 0.3;

export function finiteVector(value, length) {
  if (!Array.isArray(value) || value.length !== length) return null;
  return value.every((item) => typeof item === "number" && Number.isFinite(item)) ? [...value] : null;
}

export function multiply(a, b) {
  const [ax, ay, az, aw] = a;
  const [bx, by, bz, bw] = b;
  return [
    aw * bx + ax * bw + ay * bz - az * by,
    aw * by - ax * bz + ay * bw + az * bx,
    aw * bz + ax * by - ay * bx + az * bw,
    aw * bw - ax * bx - ay * by - az * bz,
  ];
}

export function axisAngle(axis, angle) {
  const s = Math.sin(angle / 2);
  return [axis[0] * s, axis[1] * s, axis[2] * s, Math.cos(angle / 2)];
}

/** The vector turned by the unit quaternion. */
export function rotate(q, v) {
  const [x, y, z] = multiply(multiply(q, [v[0], v[1], v[2], 0]), [-q[0], -q[1], -q[2], q[3]]);
  return [x, y, z];
}

function applySample(object, property, value) {
  if (property === "position" || property === "scale") {
    const vector = finiteVector(value, 3);
    if (vector) object[property] = vector;
  } else if (property === "quaternion") {
    const vector = finiteVector(value, 4);
    if (vector) object.quaternion = vector;
  } else if (property === "opacity") {
    if (object.opacity !== null && typeof value === "number" && Number.isFinite(value))
      object.opacity = value;
  } else if (property === "visible") {
    if (typeof value === "boolean") object.visible = value;
  } else if (property.startsWith("morph:")) {
    const name = property.slice(6);
    if (Object.hasOwn(object.morphs, name) && typeof value === "number" && Number.isFinite(value))
      object.morphs[name] = value;
  } else if (property.startsWith("bone:")) {
    const name = property.slice(5);
    const vector = finiteVector(value, 4);
    if (Object.hasOwn(object.bones, name) && vector) object.bones[name] = vector;
  }
}

/** The objects posed with the samples; objects no sample names keep their own state. */
export function poseTargets(targets, samples) {
  const posed = targets.map((target) => ({
    ...target,
    position: [...target.position],
    quaternion: [...target.quaternion],
    scale: [...target.scale],
    morphs: { ...target.morphs },
    bones: { ...target.bones },
  }));
  const byIdentity = new Map();
  for (const object of posed) {
    if (object.target === undefined) continue;
    const list = byIdentity.get(object.target) ?? [];
    list.push(object);
    byIdentity.set(object.target, list);
  }
  for (const sample of Array.isArray(samples) ? samples : []) {
    if (!sample || typeof sample.target !== "string" || typeof sample.property !== "string") continue;
    for (const object of byIdentity.get(sample.target) ?? [])
      applySample(object, sample.property, sample.value);
  }
  return posed;
}

/** Where a world point lands on a picture of that size, and how many pixels a metre is there. */
export function project(camera, width, height, point) {
  const relative = [0, 1, 2].map((axis) => point[axis] - camera.position[axis]);
  const q = camera.quaternion;
  const [x, y, z] = rotate([-q[0], -q[1], -q[2], q[3]], relative);
  if (-z <= camera.near) return null;
  const focal = height / 2 / Math.tan((camera.fov * Math.PI) / 360);
  return { x: width / 2 + (focal * x) / -z, y: height / 2 - (focal * y) / -z, metre: focal / -z };
}

/** The drawn objects, far ones first, each as a square around its projected centre. */
export function layoutTargets(targets, camera, width, height) {
  const boxes = [];
  for (const object of targets) {
    if (!object.visible || object.shape === "group" || object.shape === "light") continue;
    const at = project(camera, width, height, object.position);
    if (!at) continue;
    const grow = (Math.abs(object.scale[0]) + Math.abs(object.scale[1])) / 2;
    const size = Math.max(4, OBJECT_SIZE * grow * at.metre);
    boxes.push({ object, x: at.x - size / 2, y: at.y - size / 2, size, metre: at.metre });
  }
  return boxes.sort((a, b) => a.metre - b.metre);
}

/** The nearest drawn object under the point, or null. */
export function pickAt(boxes, x, y) {
  for (let i = boxes.length - 1; i >= 0; i--) {
    const box = boxes[i];
    if (x >= box.x && x <= box.x + box.size && y >= box.y && y <= box.y + box.size) return box;
  }
  return null;
}

/** An object's pose after a handle drag of (dx, dy) pixels; `metre` is pixels per metre there. */
export function dragTransform(mode, pose, dx, dy, metre) {
  const next = { position: [...pose.position], quaternion: [...pose.quaternion], scale: [...pose.scale] };
  if (mode === "translate") {
    next.position = [pose.position[0] + dx / metre, pose.position[1] - dy / metre, pose.position[2]];
  } else if (mode === "rotate") {
    next.quaternion = multiply(axisAngle([0, 0, 1], -dx / 100), pose.quaternion);
  } else if (mode === "scale") {
    const factor = Math.max(0.05, 1 + dx / 100);
    next.scale = pose.scale.map((value) => value * factor);
  }
  return next;
}

/** A shot camera's pose after a handle drag: sideways and up, or turned about the vertical. */
export function dragCamera(mode, pose, dx, dy) {
  if (mode === "rotate")
    return {
      position: [...pose.position],
      quaternion: multiply(axisAngle([0, 1, 0], -dx / 200), pose.quaternion),
    };
  return {
    position: [pose.position[0] + dx / 100, pose.position[1] - dy / 100, pose.position[2]],
    quaternion: [...pose.quaternion],
  };
}

/** The opening camera, or the ending one (the opening one when the shot does not move). */
export function shotCamera(shot, endpoint) {
  const end = endpoint === "end" && shot.end ? shot.end : shot;
  return { position: end.position, quaternion: end.quaternion, fov: end.fov, near: shot.near, far: shot.far };
}

/** The camera a film frame looks through: the shot's at that frame; null without a usable shot. */
export function filmCamera(shot) {
  if (!shot || typeof shot !== "object") return null;
  if (!finiteVector(shot.position, 3) || !finiteVector(shot.quaternion, 4)) return null;
  return shotCamera(shot, "start");
}

/** The panel's buttons for the editor's state; each click sends its `control`. */
export function panelControls(info, selected, camera) {
  const controls = [
    { label: "Previous shot", control: { action: "previous-shot" } },
    { label: "Step back", control: { action: "step", delta: -1 } },
    { label: info.playing ? "Playing" : "Play", control: { action: "play" } },
    { label: "Step forward", control: { action: "step", delta: 1 } },
    { label: "Next shot", control: { action: "next-shot" } },
  ];
  if (typeof info.target === "string" && selected && selected.target === info.target) {
    const property = info.property;
    controls.push({
      label: `${info.keyed ? "Update" : "Add"} ${property} key`,
      control: {
        action: "key",
        generation: info.generation,
        target: info.target,
        frame: info.frame,
        property,
        value: selected[property],
        interpolation: info.interpolation,
        ...(info.bezier ? { bezier: info.bezier } : {}),
      },
    });
  }
  controls.push(
    { label: "Capture shot", control: { action: "capture-shot", camera } },
    { label: "Undo", control: { action: "undo" } },
    { label: "Save", control: { action: "save" } },
  );
  return controls;
}

/** Equality of data as message passing delivers it: primitives, arrays and plain records. */
export function sameData(a, b) {
  if (a === b) return true;
  if (typeof a === "number" && typeof b === "number") return Number.isNaN(a) && Number.isNaN(b);
  if (!a || !b || typeof a !== "object" || typeof b !== "object") return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.hasOwn(b, key) && sameData(a[key], b[key]));
}

/**
 * The object list as answered to the editor. Each list that differs from the last one sent gets a
 * new revision, unique to this load of the preview; a request naming the current revision is
 * answered with the revision alone, so an unchanged list is not sent again.
 */
export function targetListAnswers(session) {
  let listed = null;
  let revision = "";
  let count = 0;
  return (targets, known) => {
    const changed = listed === null || !sameData(listed, targets);
    if (changed) {
      listed = targets;
      revision = session + "-" + ++count;
    }
    return { changed, fields: !changed && known === revision ? { revision } : { targets, revision } };
  };
}
