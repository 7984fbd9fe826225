// Comparing a scene at the end of a replay with the one a fixture holds. Kept free of imports: the
// agent's stand-in runs the same comparison after its own changes.

/** One scene object as the preview reports it; read leniently, a member of the wrong type is absent. */
export interface SceneSnapshot {
  type: string;
  name?: string;
  visible?: boolean;
  position?: readonly number[];
  color?: string;
}

export interface SceneDiff {
  pass: boolean;
  missing: string[];
  extra: string[];
  moved: string[];
  recolored: string[];
}

type SceneRecord = Record<string, unknown>;

function isRecord(value: unknown): value is SceneRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A record's own member; an inherited one is absent. */
function own(record: SceneRecord, name: string): unknown {
  return Object.hasOwn(record, name) ? record[name] : undefined;
}

/** The first three members of a list when all are finite numbers; the list itself is kept, not copied. */
function positionOf(value: unknown): readonly number[] | undefined {
  if (!Array.isArray(value) || value.length < 3) return undefined;
  for (let i = 0; i < 3; i += 1) {
    const item: unknown = value[i];
    if (typeof item !== "number" || !Number.isFinite(item)) return undefined;
  }
  return value as readonly number[];
}

/** A shown object with what its key is made of: its name when it has one, else its index. */
interface KeyedObject {
  type: string;
  name: string | undefined;
  index: number;
  item: SceneRecord;
}

/** The shown objects of a list, in list order, each with its index among them. */
function shownObjects(list: readonly unknown[]): KeyedObject[] {
  const shown: KeyedObject[] = [];
  for (const item of list) {
    if (!isRecord(item) || own(item, "visible") === false) continue;
    const type = own(item, "type");
    const name = own(item, "name");
    shown.push({
      type: typeof type === "string" ? type : "",
      name: typeof name === "string" && name !== "" ? name : undefined,
      index: shown.length,
      item,
    });
  }
  return shown;
}

/** "<type>#<name>" for a named object, "<type>@<index>" for one without a name. */
const keyText = ({ type, name, index }: KeyedObject) =>
  name !== undefined ? `${type}#${name}` : `${type}@${index}`;

/**
 * A list's objects by key, in the order their keys first came; a later object with a key replaces
 * the earlier one in its place.
 */
interface KeyedObjects {
  order: KeyedObject[];
  /** The place in `order` of the object under the same key as `object`. */
  placeOf(object: KeyedObject): number | undefined;
}

/** Objects by their key texts. */
function byKeyText(shown: readonly KeyedObject[]): KeyedObjects {
  const order: KeyedObject[] = [];
  const places = new Map<string, number>();
  for (const object of shown) {
    const key = keyText(object);
    const place = places.get(key);
    if (place !== undefined) order[place] = object;
    else places.set(key, order.push(object) - 1);
  }
  return { order, placeOf: (object) => places.get(keyText(object)) };
}

// With neither "#" nor "@" in any type, a key text's first "#" or "@" ends its type: two keys are the
// same text exactly when their types and names (or indices) are the same.
const typeSplitsKeys = (type: string) => type.includes("#") || type.includes("@");

/**
 * Objects by type, then by name or index (a name is text, an index a number, so they never meet):
 * matching objects cost no key text. Undefined when a type holds "#" or "@", as "a#b" unnamed at 1
 * and "a" named "b@1" share the key text "a#b@1".
 */
function byKeyParts(shown: readonly KeyedObject[]): KeyedObjects | undefined {
  const order: KeyedObject[] = [];
  const byType = new Map<string, Map<string | number, number>>();
  for (const object of shown) {
    let places = byType.get(object.type);
    if (!places) {
      if (typeSplitsKeys(object.type)) return undefined;
      places = new Map();
      byType.set(object.type, places);
    }
    const part = object.name ?? object.index;
    const place = places.get(part);
    if (place !== undefined) order[place] = object;
    else places.set(part, order.push(object) - 1);
  }
  return { order, placeOf: (object) => byType.get(object.type)?.get(object.name ?? object.index) };
}

/** Whether the two lists hold objects of the same types and names (or indices) in the same order. */
function sameKeyParts(a: readonly KeyedObject[], b: readonly KeyedObject[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i].type !== b[i].type || a[i].name !== b[i].name) return false;
  return true;
}

function keyedScenes(golden: readonly unknown[], now: readonly unknown[]): [KeyedObjects, KeyedObjects] {
  const shownBefore = shownObjects(golden);
  const shownAfter = shownObjects(now);
  const before = byKeyParts(shownBefore);
  // A replay over the same scene reports the same objects in the same order: with no key twice in
  // the golden list, each replayed object stands in the place of the golden one with its key.
  if (before && before.order.length === shownBefore.length && sameKeyParts(shownBefore, shownAfter))
    return [before, { order: shownAfter, placeOf: before.placeOf }];
  const after = before && byKeyParts(shownAfter);
  return before && after ? [before, after] : [byKeyText(shownBefore), byKeyText(shownAfter)];
}

const colorOf = (item: SceneRecord): string | undefined => {
  const color = own(item, "color");
  return typeof color === "string" ? color : undefined;
};

// Positions are sums of float steps: 1.2 + 0.05 lands 4e-17 past the tolerance, which is no move.
const roundingSlack = 1e-9;

const numbers = (position: readonly number[]) => `${position[0]},${position[1]},${position[2]}`;

/** Straight-line distance; the squares cannot overflow to a wrong answer: only distances far past any tolerance do. */
function distance(a: readonly number[], b: readonly number[]): number {
  const x = b[0] - a[0];
  const y = b[1] - a[1];
  const z = b[2] - a[2];
  return Math.sqrt(x * x + y * y + z * z);
}

export function compareScenes(
  golden: readonly unknown[],
  now: readonly unknown[],
  tolerance = 0.05,
): SceneDiff {
  const [before, after] = keyedScenes(golden, now);
  // Each golden object is looked up once; the replayed ones no golden object met are the extra.
  const met = new Uint8Array(after.order.length);
  const missing: string[] = [];
  const moved: string[] = [];
  const recolored: string[] = [];
  for (const object of before.order) {
    const place = after.placeOf(object);
    if (place === undefined) {
      missing.push(keyText(object));
      continue;
    }
    met[place] = 1;
    const was = object.item;
    const is = after.order[place].item;
    const wasAt = positionOf(own(was, "position"));
    const isAt = positionOf(own(is, "position"));
    const hasMoved = wasAt && isAt && distance(wasAt, isAt) > tolerance + roundingSlack;
    const wasColor = colorOf(was);
    const isColor = colorOf(is);
    if (!hasMoved && wasColor === isColor) continue;
    const key = keyText(object);
    if (hasMoved) moved.push(`${key} ${numbers(wasAt)} → ${numbers(isAt)}`);
    if (wasColor !== isColor) recolored.push(`${key} ${wasColor ?? "—"} → ${isColor ?? "—"}`);
  }
  const extra: string[] = [];
  after.order.forEach((object, place) => {
    if (met[place] === 0) extra.push(keyText(object));
  });
  const pass = missing.length + extra.length + moved.length + recolored.length === 0;
  return { pass, missing, extra, moved, recolored };
}

const diffParts = [
  ["missing", "missing ", ", "],
  ["extra", "extra ", ", "],
  ["moved", "moved ", "; "],
  ["recolored", "recoloured ", "; "],
] as const;

/** The text is built in one pass, entry by entry, and laid out in one piece only when it is read. */
export function describeSceneDiff(result: SceneDiff): string {
  if (result.pass) return "scene matches";
  let text = "";
  for (const [list, label, between] of diffParts) {
    const entries = result[list];
    if (entries.length === 0) continue;
    text += text === "" ? label : ` · ${label}`;
    text += entries[0];
    for (let i = 1; i < entries.length; i += 1) text += between + entries[i];
  }
  return text;
}
