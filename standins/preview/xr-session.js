// The emulated headset's session, shared by the preview page (which records and replays it) and the
// agent's checks (which replay fixtures after a change). A recording is a list of frames, each with
// the head's and the controllers' poses and whether each controller's trigger is pressed; a press
// grabs the nearest object within reach, which then follows that controller until released.

export const GRAB_REACH = 0.3;
const HANDS = ["left", "right"];
const GRABBABLE = new Set(["box", "sphere"]);

function positionOf(value) {
  if (!Array.isArray(value) || value.length < 3) return null;
  const position = value.slice(0, 3);
  return position.every((item) => typeof item === "number" && Number.isFinite(item)) ? position : null;
}

function nearestWithinReach(objects, position) {
  let found = null;
  let best = GRAB_REACH;
  for (const object of objects) {
    if (!object.visible || !GRABBABLE.has(object.shape)) continue;
    const distance = Math.hypot(
      object.position[0] - position[0],
      object.position[1] - position[1],
      object.position[2] - position[2],
    );
    if (distance <= best) {
      best = distance;
      found = object;
    }
  }
  return found;
}

/** What each controller holds between frames. */
export function newGrabs() {
  return { left: { pressed: false, held: null }, right: { pressed: false, held: null } };
}

/** Applies one frame to the objects (moving what is held); odd frames change nothing. */
export function applyFrame(objects, grabs, frame) {
  const controllers = frame && typeof frame === "object" ? frame.controllers : undefined;
  for (const hand of HANDS) {
    const controller = controllers && typeof controllers === "object" ? controllers[hand] : undefined;
    const position = controller ? positionOf(controller.position) : null;
    const pressed = position !== null && controller.pressed === true;
    const grab = grabs[hand];
    if (pressed && !grab.pressed) {
      const object = nearestWithinReach(objects, position);
      grab.held = object
        ? { id: object.id, offset: object.position.map((value, axis) => value - position[axis]) }
        : null;
    }
    if (!pressed) grab.held = null;
    grab.pressed = pressed;
    if (grab.held) {
      const held = grab.held;
      const object = objects.find((candidate) => candidate.id === held.id);
      if (object) object.position = position.map((value, axis) => value + held.offset[axis]);
    }
  }
}

/** The objects after a whole recording, from the scene as written; the input is not changed. */
export function replayFrames(objects, frames) {
  const moved = objects.map((object) => ({ ...object, position: [...object.position] }));
  const grabs = newGrabs();
  for (const frame of Array.isArray(frames) ? frames : []) applyFrame(moved, grabs, frame);
  return moved;
}

/** The scene as fixtures keep it. */
export function sceneSnapshot(objects) {
  return objects.map((object) => {
    const snapshot = { type: object.type };
    if (object.name !== undefined) snapshot.name = object.name;
    snapshot.visible = object.visible;
    snapshot.position = object.position;
    if (object.color !== undefined) snapshot.color = object.color;
    return snapshot;
  });
}
