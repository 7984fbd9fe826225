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

type Member = (name: string) => unknown;

function memberReader(value: unknown): Member | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  return (name) => (Object.hasOwn(record, name) ? record[name] : undefined);
}

function positionOf(value: unknown): [number, number, number] | undefined {
  if (!Array.isArray(value) || value.length < 3) return undefined;
  const numbers = value.slice(0, 3);
  return numbers.every((item) => typeof item === "number" && Number.isFinite(item))
    ? (numbers as [number, number, number])
    : undefined;
}

interface KeptObject {
  position?: [number, number, number];
  color?: string;
}

/** The shown objects of a list by key; a later object with the same key replaces an earlier one. */
function keyedObjects(list: readonly unknown[]): Map<string, KeptObject> {
  const keyed = new Map<string, KeptObject>();
  let index = 0;
  for (const item of list) {
    const member = memberReader(item);
    if (member === null || member("visible") === false) continue;
    const rawType = member("type");
    const type = typeof rawType === "string" ? rawType : "";
    const rawName = member("name");
    const key = typeof rawName === "string" && rawName !== "" ? `${type}#${rawName}` : `${type}@${index}`;
    index += 1;
    const color = member("color");
    // A later object with the same key replaces the earlier one in its place.
    keyed.set(key, {
      position: positionOf(member("position")),
      color: typeof color === "string" ? color : undefined,
    });
  }
  return keyed;
}

// Positions are sums of float steps: 1.2 + 0.05 lands 4e-17 past the tolerance, which is no move.
const roundingSlack = 1e-9;

const numbers = (position: readonly number[]) => position.map((value) => String(value)).join(",");

export function compareScenes(
  golden: readonly unknown[],
  now: readonly unknown[],
  tolerance = 0.05,
): SceneDiff {
  const before = keyedObjects(golden);
  const after = keyedObjects(now);
  const missing = [...before.keys()].filter((key) => !after.has(key));
  const extra = [...after.keys()].filter((key) => !before.has(key));
  const moved: string[] = [];
  const recolored: string[] = [];
  for (const [key, was] of before) {
    const is = after.get(key);
    if (is === undefined) continue;
    if (was.position && is.position) {
      const distance = Math.hypot(
        is.position[0] - was.position[0],
        is.position[1] - was.position[1],
        is.position[2] - was.position[2],
      );
      if (distance > tolerance + roundingSlack)
        moved.push(`${key} ${numbers(was.position)} → ${numbers(is.position)}`);
    }
    if (was.color !== is.color) recolored.push(`${key} ${was.color ?? "—"} → ${is.color ?? "—"}`);
  }
  const pass = missing.length + extra.length + moved.length + recolored.length === 0;
  return { pass, missing, extra, moved, recolored };
}

export function describeSceneDiff(result: SceneDiff): string {
  if (result.pass) return "scene matches";
  const parts: string[] = [];
  if (result.missing.length > 0) parts.push(`missing ${result.missing.join(", ")}`);
  if (result.extra.length > 0) parts.push(`extra ${result.extra.join(", ")}`);
  if (result.moved.length > 0) parts.push(`moved ${result.moved.join("; ")}`);
  if (result.recolored.length > 0) parts.push(`recoloured ${result.recolored.join("; ")}`);
  return parts.join(" · ");
}
