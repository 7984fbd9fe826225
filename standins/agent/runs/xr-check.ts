// Replays a project's XR fixtures against its scene as written now, as the agent does after its own
// changes, and saves the replayed scenes as the fixtures' golden ones when the user accepts them.
import { compareScenes, describeSceneDiff } from "../../../app/src/preview/sceneDiff.ts";
import { readScene } from "../../preview/server.ts";
import { replayFrames, sceneSnapshot } from "../../preview/xr-session.js";
import type { ProjectFiles } from "../project-files.ts";

const FIXTURE_FOLDER = "tests/xr/";
const FIXTURE_ENDING = ".xrrec.json";

export const isFixturePath = (path: string) =>
  path.startsWith(FIXTURE_FOLDER) && path.endsWith(FIXTURE_ENDING) && !path.split("/").includes("..");

interface ReadFixture {
  text: string;
  fixture: Record<string, unknown>;
  golden: unknown[];
}

/** A fixture with a golden scene; null for one that cannot be read or has none to compare. */
async function readFixture(files: ProjectFiles, dir: string, path: string): Promise<ReadFixture | null> {
  const bytes = await files.read(dir, path);
  if (bytes === null) return null;
  const text = bytes.toString("utf8");
  let fixture: unknown;
  try {
    fixture = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof fixture !== "object" || fixture === null || Array.isArray(fixture)) return null;
  const record = fixture as Record<string, unknown>;
  return Array.isArray(record.scene) ? { text, fixture: record, golden: record.scene } : null;
}

/** The scene at the end of the fixture's recording, replayed over the project's scene now. */
async function replayedScene(dir: string, fixture: Record<string, unknown>) {
  // A bare emulator recording (no `iwer` member) replays too.
  const recording = Object.hasOwn(fixture, "iwer") ? fixture.iwer : fixture;
  const frames =
    typeof recording === "object" && recording !== null ? (recording as { frames?: unknown }).frames : [];
  return sceneSnapshot(replayFrames((await readScene(dir)).objects, frames));
}

export interface FixtureCheck {
  path: string;
  pass: boolean;
  summary: string;
}

export async function checkFixtures(files: ProjectFiles, dir: string): Promise<FixtureCheck[]> {
  const checks: FixtureCheck[] = [];
  for (const path of (await files.list(dir)).filter(isFixturePath)) {
    const found = await readFixture(files, dir, path);
    if (found === null) continue;
    const diff = compareScenes(found.golden, await replayedScene(dir, found.fixture));
    checks.push({ path, pass: diff.pass, summary: describeSceneDiff(diff) });
  }
  return checks;
}

/** The fixture with its `scene` replaced; every other member untouched and in its place. */
export function withScene(fixture: Record<string, unknown>, scene: unknown): Record<string, unknown> {
  return Object.fromEntries(
    Object.entries(fixture).map(([key, value]) => [key, key === "scene" ? scene : value]),
  );
}

/**
 * Saves the replayed scene as the golden one in each named fixture that still differs. Each write
 * happens only while the file still reads as it did (under the file's lock); answers the rewritten paths.
 */
export async function acceptBaseline(
  files: ProjectFiles,
  dir: string,
  paths: readonly unknown[],
): Promise<string[]> {
  const updated: string[] = [];
  for (const path of paths) {
    if (typeof path !== "string" || !isFixturePath(path) || updated.includes(path)) continue;
    const found = await readFixture(files, dir, path);
    if (found === null) continue;
    const scene = await replayedScene(dir, found.fixture);
    if (compareScenes(found.golden, scene).pass) continue;
    await files.write(dir, path, JSON.stringify(withScene(found.fixture, scene)), found.text);
    updated.push(path);
  }
  return updated;
}
