// XR fixtures: recorded play-throughs under tests/xr/. Writing and replaying them is not available
// yet; the bar shows that in its status line.
import type { OutsideRecord } from "../agent/outside";

export const fixturesUnavailableMessage = "XR fixtures are not available yet.";

const fixtureFolder = "tests/xr/";
const fixtureEnding = ".xrrec.json";

/** The project's fixture files, in the file list's order. */
export function fixturePaths(files: readonly string[]): string[] {
  return files.filter((path) => path.startsWith(fixtureFolder) && path.endsWith(fixtureEnding));
}

/** The path as the fixture choice shows it. */
export function fixtureLabel(path: string): string {
  return path.startsWith(fixtureFolder) ? path.slice(fixtureFolder.length) : path;
}

export interface FixtureSaving {
  status: string;
  /** A file was written: the file list is read again. */
  saved: boolean;
}

/** Writes a recording as a fixture. */
export async function saveFixture(_projectId: string, _recording: OutsideRecord): Promise<FixtureSaving> {
  return { status: fixturesUnavailableMessage, saved: false };
}

/** Starts replaying a fixture; answers the status text, or null when the replay started. */
export async function startFixtureReplay(_projectId: string, _path: string): Promise<string | null> {
  return fixturesUnavailableMessage;
}

/** Compares a replay's answer with the fixture's golden data; answers the status text. */
export function replayVerdict(_answer: OutsideRecord): string {
  return fixturesUnavailableMessage;
}
