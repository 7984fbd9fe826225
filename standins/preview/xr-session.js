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

/**
 * A recording's frames kept as their text: each is built when the replay reaches it and dropped after,
 * so a long recording never stands as objects all at once. Iterating throws a SyntaxError at a frame
 * that is not JSON.
 */
export class FrameTexts {
  constructor(text, starts, ends) {
    this.text = text;
    this.starts = starts;
    this.ends = ends;
  }

  get length() {
    return this.starts.length;
  }

  *[Symbol.iterator]() {
    const { text, starts, ends } = this;
    for (let i = 0; i < starts.length; i += 1) yield JSON.parse(text.slice(starts[i], ends[i]));
  }
}

/**
 * A recording kept, while it is recorded, as the UTF-8 bytes of its JSON text: the text
 * JSON.stringify gives the whole recording, its members then its frames. Stopping only closes it,
 * and the bytes can be handed over without a copy.
 */
export class RecordingBytes {
  constructor(members) {
    this.encoder = new globalThis.TextEncoder();
    this.bytes = new Uint8Array(1 << 16);
    this.length = 0;
    this.count = 0;
    const head = JSON.stringify({ ...members, frames: [] });
    this.append(head.slice(0, -"]}".length));
  }

  append(text) {
    // At most three bytes for each UTF-16 unit.
    const needed = this.length + text.length * 3;
    if (needed > this.bytes.length) {
      const grown = new Uint8Array(Math.max(needed, this.bytes.length * 2));
      grown.set(this.bytes.subarray(0, this.length));
      this.bytes = grown;
    }
    this.length += this.encoder.encodeInto(text, this.bytes.subarray(this.length)).written;
  }

  push(frame) {
    const text = JSON.stringify(frame);
    this.append(this.count === 0 ? text : `,${text}`);
    this.count += 1;
  }

  /** The whole recording's bytes; nothing is pushed after. */
  finish() {
    this.append("]}");
    return this.bytes.subarray(0, this.length);
  }
}

/** The objects after a whole recording, from the scene as written; the input is not changed. */
export function replayFrames(objects, frames) {
  const moved = objects.map((object) => ({ ...object, position: [...object.position] }));
  const grabs = newGrabs();
  const list = Array.isArray(frames) || frames instanceof FrameTexts ? frames : [];
  for (const frame of list) applyFrame(moved, grabs, frame);
  return moved;
}

// Reading a recording's text without building it: where each value starts and ends. The pieces are
// checked here only for their bounds; each is then read by JSON.parse, which checks the rest.
const spaces = /[ \t\n\r]*/y;
// eslint-disable-next-line no-control-regex -- a string may not hold control characters
const stringText = /"[^"\\\u0000-\u001f]*(?:\\(?:["\\/bfnrt]|u[0-9A-Fa-f]{4})[^"\\\u0000-\u001f]*)*"/y;
const scalarText = /-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?|true|false|null/y;
// An object or list nested at most four deep, matched in one step (a frame, its poses and their
// numbers); a deeper one is walked bracket by bracket. Each part of the pattern can match a given
// character in one way only, so a piece that does not match fails at once.
const stringPattern = stringText.source;
const plainPattern = '[^"\\[\\]{}]*';
const nested = (depth) =>
  `[\\[{]${plainPattern}(?:(?:${stringPattern}${depth > 0 ? `|${nested(depth - 1)}` : ""})${plainPattern})*[\\]}]`;
const shallowPiece = new RegExp(nested(3), "y");

function matchAt(pattern, text, at) {
  pattern.lastIndex = at;
  return pattern.test(text) ? pattern.lastIndex : -1;
}

const skipSpaces = (text, at) => matchAt(spaces, text, at);

/** The end of the object or list at `at`, by its brackets; -1 when it does not close. */
function containerEnd(text, at) {
  const shallow = matchAt(shallowPiece, text, at);
  if (shallow >= 0) return shallow;
  let depth = 0;
  let i = at;
  while (i < text.length) {
    const code = text.charCodeAt(i);
    if (code === 34) {
      i = matchAt(stringText, text, i);
      if (i < 0) return -1;
      continue;
    }
    if (code === 123 || code === 91) depth += 1;
    else if (code === 125 || code === 93) {
      depth -= 1;
      if (depth === 0) return i + 1;
    }
    i += 1;
  }
  return -1;
}

/** The end of the value at `at`; -1 when none stands there. */
function valueEnd(text, at) {
  const code = text.charCodeAt(at);
  if (code === 34) return matchAt(stringText, text, at);
  if (code === 123 || code === 91) return containerEnd(text, at);
  return matchAt(scalarText, text, at);
}

/** Where each item of the list at `at` is; null when the list's bounds or commas are wrong. */
function listItems(text, at) {
  const starts = [];
  const ends = [];
  let i = skipSpaces(text, at + 1);
  if (text.charCodeAt(i) === 93) return { starts, ends, end: i + 1 };
  for (;;) {
    const end = valueEnd(text, i);
    if (end < 0) return null;
    starts.push(i);
    ends.push(end);
    i = skipSpaces(text, end);
    const code = text.charCodeAt(i);
    if (code === 93) return { starts, ends, end: i + 1 };
    if (code !== 44) return null;
    i = skipSpaces(text, i + 1);
  }
}

/**
 * The frames of a recording sent as its text, found in one pass and built as the replay reaches them.
 * Null when the text is not a JSON object whose `frames` member (the last, as JSON.parse keeps it) is
 * a list.
 */
export function framesOfText(text) {
  let i = skipSpaces(text, 0);
  if (text.charCodeAt(i) !== 123) return null;
  let frames = null;
  let framesStart = -1;
  let framesEnd = -1;
  i = skipSpaces(text, i + 1);
  if (text.charCodeAt(i) !== 125) {
    for (;;) {
      const keyEnd = matchAt(stringText, text, i);
      if (keyEnd < 0) return null;
      const key = JSON.parse(text.slice(i, keyEnd));
      i = skipSpaces(text, keyEnd);
      if (text.charCodeAt(i) !== 58) return null;
      i = skipSpaces(text, i + 1);
      const start = i;
      if (key === "frames" && text.charCodeAt(i) === 91) {
        const items = listItems(text, i);
        if (!items) return null;
        frames = items;
        i = items.end;
      } else {
        i = valueEnd(text, i);
        if (i < 0) return null;
        if (key === "frames") frames = null;
      }
      if (key === "frames") {
        framesStart = start;
        framesEnd = i;
      }
      i = skipSpaces(text, i);
      const code = text.charCodeAt(i);
      if (code === 125) break;
      if (code !== 44) return null;
      i = skipSpaces(text, i + 1);
    }
  }
  if (skipSpaces(text, i + 1) !== text.length || !frames) return null;
  // The members besides the frames are read whole, which checks them; the frames are only checked
  // by their bounds until reached.
  try {
    JSON.parse(`${text.slice(0, framesStart)}[]${text.slice(framesEnd)}`);
  } catch {
    return null;
  }
  return new FrameTexts(text, frames.starts, frames.ends);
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
