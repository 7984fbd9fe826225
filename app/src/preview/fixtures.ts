// XR fixtures: play-throughs recorded in the preview's emulated headset, stored under tests/xr/ with
// the picture and the scene as they were at the end (the golden image and scene), and replayed
// against them.
import { api } from "../agent";
import type { TextPiece } from "../agent/jsonBody";
import { isPlainRecord, type OutsideRecord } from "../agent/outside";
import { compareImages, type ImageComparison } from "./imageDiff";
import { checkJsonBytes, checkJsonText, isJsonSpace, type JsonSpan } from "./jsonCheck";
import { compareScenes, describeSceneDiff } from "./sceneDiff";
import { emulatedDevices } from "./xrDevices";
import { messageOf } from "../ui/errorMessage";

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

export type Clock = () => Date;
const systemClock: Clock = () => new Date();

/** tests/xr/<UTC time with milliseconds, ":" and "." as "-">.xrrec.json */
export function fixtureFileName(at: Date): string {
  return `${fixtureFolder}${at.toISOString().replace(/[:.]/g, "-")}${fixtureEnding}`;
}

export interface XrFixture {
  format: "quillmoor.xrrec";
  version: 1;
  device: string;
  recordedAt: string;
  frames: number | null;
  mode: string | null;
  room: string | null;
  golden: string | null;
  scene: unknown[] | null;
  iwer: unknown;
}

function deviceName(key: string | undefined): string {
  return emulatedDevices.find((device) => device.key === key)?.name ?? "metaQuest3";
}

/** The fixture of a `recording` answer, members in the file's order. */
export function fixtureFromRecording(answer: OutsideRecord, recordedAt: Date): XrFixture {
  const scene = answer.value("scene");
  return {
    format: "quillmoor.xrrec",
    version: 1,
    device: deviceName(answer.text("device")),
    recordedAt: recordedAt.toISOString(),
    frames: answer.number("frames") ?? null,
    mode: answer.text("mode") ?? null,
    room: answer.text("room") ?? null,
    golden: answer.text("screenshot") ?? null,
    scene: Array.isArray(scene) ? scene : null,
    iwer: answer.value("recording"),
  };
}

export function savedStatus(path: string, fixture: XrFixture): string {
  const image = fixture.golden !== null ? ", golden image" : "";
  const scene = fixture.scene !== null ? `, ${fixture.scene.length} scene objects` : "";
  return `saved ${path} (${fixture.frames ?? "?"} frames${image}${scene})`;
}

export interface FixtureSaving {
  status: string;
  /** A file was written: the file list is read again. */
  saved: boolean;
}

// The members before the recording, the last: the text up to the place of its value.
const membersBeforeRecording = (fixture: XrFixture) =>
  JSON.stringify({ ...fixture, iwer: null }).slice(0, -"null}".length);

/**
 * A recording's own text once checked; only one sent with spaces between its tokens is built and
 * written again, as the file has none. Undefined when it is not JSON.
 */
function compactRecording(text: string): string | undefined {
  const check = checkJsonText(text);
  if (!check) return undefined;
  return check.spaced ? JSON.stringify(JSON.parse(text)) : text;
}

/** The file's text; a preview that sends the recording as its own text has it written as it is. */
function fixtureText(fixture: XrFixture, recordingText: string | undefined): string | undefined {
  if (recordingText === undefined) return JSON.stringify(fixture);
  const recording = compactRecording(recordingText);
  return recording === undefined ? undefined : `${membersBeforeRecording(fixture)}${recording}}`;
}

/** A recording sent as the UTF-8 bytes of its text. */
function recordingBytesOf(answer: OutsideRecord): Uint8Array | undefined {
  const value = answer.value("recordingBytes");
  return Object.prototype.toString.call(value) === "[object Uint8Array]" ? (value as Uint8Array) : undefined;
}

/**
 * The file's text in pieces, the recording as the bytes the preview sent once they are checked as
 * UTF-8 JSON: they go into the request as they are, never made a string to be sent, and the request
 * is built in their memory (the message's copy is the page's own).
 */
function fixturePieces(fixture: XrFixture, bytes: Uint8Array): TextPiece[] | undefined {
  const check = checkJsonBytes(bytes);
  if (!check) return undefined;
  const recording = check.spaced ? JSON.stringify(JSON.parse(new TextDecoder().decode(bytes))) : bytes;
  return [membersBeforeRecording(fixture), recording, "}"];
}

/** Whether a `recording` answer holds its recording, as objects, as text or as bytes. */
export const hasRecording = (answer: OutsideRecord) =>
  answer.value("recording") !== undefined ||
  answer.text("recordingText") !== undefined ||
  recordingBytesOf(answer) !== undefined;

/**
 * Writes a `recording` answer, its recording as objects, as its text (`recordingText`) or as the
 * UTF-8 bytes of its text (`recordingBytes`), as a new fixture; the name and `recordedAt` are two
 * clock readings.
 */
export async function saveFixture(
  projectId: string,
  answer: OutsideRecord,
  clock: Clock = systemClock,
): Promise<FixtureSaving> {
  const path = fixtureFileName(clock());
  const fixture = fixtureFromRecording(answer, clock());
  const bytes = recordingBytesOf(answer);
  let text: string | TextPiece[] | undefined;
  try {
    text = bytes ? fixturePieces(fixture, bytes) : fixtureText(fixture, answer.text("recordingText"));
  } catch {
    // The preview's objects can hold what has no JSON text: a cycle, a BigInt.
    text = undefined;
  }
  if (text === undefined)
    return { status: `could not save ${path}: the recording is not JSON`, saved: false };
  try {
    await (typeof text === "string"
      ? api.projects.writeFile(projectId, path, text)
      : api.projects.writeFilePieces(projectId, path, text, true));
  } catch (error) {
    return { status: `could not save ${path}: ${messageOf(error)}`, saved: false };
  }
  return { status: savedStatus(path, fixture), saved: true };
}

/** What a replay compares the answer with, kept until `replayed`. */
export interface FixtureGolden {
  name: string;
  golden: string | null;
  scene: unknown[] | null;
}

/** What a replay sends, and what it compares the answer with. */
export interface FixtureReplay extends FixtureGolden {
  /** The recording's own text in the file: built into objects only for a preview that needs them. */
  recordingText: string;
  options: { mode?: string; room?: string };
}

export type FixtureReading = { replay: FixtureReplay } | { refused: string };

const lastSegment = (path: string) => path.slice(path.lastIndexOf("/") + 1);

export const emptyRecordingText = (name: string) =>
  `${name} is an empty recording (nothing was captured). Delete the file, or record it again after entering AR/VR.`;

// Where the recording, its frames in a fixture and a bare recording's frames are found in one pass.
const recordingPaths = [["iwer"], ["iwer", "frames"], ["frames"]];

/** Whether the list at `span` in `text`, known to be JSON, has an item. */
function isNonEmptyList(text: string, span: JsonSpan | null): boolean {
  if (span === null || text[span.start] !== "[") return false;
  let at = span.start + 1;
  while (isJsonSpace(text.charCodeAt(at))) at += 1;
  return text[at] !== "]";
}

/**
 * The file's members, with the recording left out and only checked as text: it is nearly all of the
 * file, and a preview that reads text builds it once, itself. Undefined when the file is not JSON.
 */
function parseFixture(
  content: string,
):
  | { parsed: unknown; recording: JsonSpan | null; frames: JsonSpan | null; bareFrames: JsonSpan | null }
  | undefined {
  const check = checkJsonText(content, recordingPaths);
  if (!check) return undefined;
  const [recording, frames, bareFrames] = check.spans;
  // A bare recording's frames are left out as a fixture's recording is; any JSON value in place of
  // the "null" leaves the whole text JSON.
  const left = recording ?? bareFrames;
  const rest = left ? `${content.slice(0, left.start)}null${content.slice(left.end)}` : content;
  let parsed: unknown;
  try {
    parsed = JSON.parse(rest);
  } catch {
    return undefined;
  }
  return { parsed, recording, frames, bareFrames };
}

/** Reads a fixture's text; a bare emulator recording (no `iwer` member) replays too. */
export function readFixture(path: string, content: string): FixtureReading {
  const name = lastSegment(path);
  const read = parseFixture(content);
  if (!read) return { refused: `could not replay ${name}: the file is not JSON` };
  const { parsed } = read;
  if (!isPlainRecord(parsed)) return { refused: emptyRecordingText(name) };
  const inFixture = Object.hasOwn(parsed, "iwer");
  if (!isNonEmptyList(content, inFixture ? read.frames : read.bareFrames)) {
    return { refused: emptyRecordingText(name) };
  }
  const recordingText =
    inFixture && read.recording ? content.slice(read.recording.start, read.recording.end) : content;
  const member = (key: string) => (Object.hasOwn(parsed, key) ? parsed[key] : undefined);
  const text = (key: string) => {
    const value = member(key);
    return typeof value === "string" ? value : undefined;
  };
  const mode = text("mode");
  const room = text("room");
  const scene = member("scene");
  return {
    replay: {
      name,
      recordingText,
      options: { ...(mode !== undefined ? { mode } : {}), ...(room !== undefined ? { room } : {}) },
      golden: text("golden") ?? null,
      scene: Array.isArray(scene) ? scene : null,
    },
  };
}

/**
 * The fields of the `replay` message. A preview that reads the recording as text gets the file's own
 * text, which the frame receives as one copied string instead of a copy of every frame object; older
 * preview tools get the objects.
 */
export function replayMessage(replay: FixtureReplay, previewReadsText: boolean): Record<string, unknown> {
  const { options, recordingText } = replay;
  return previewReadsText
    ? { recordingText, options }
    : { recording: JSON.parse(recordingText) as unknown, options };
}

/**
 * Loads a fixture for replaying; a file that cannot be read is refused with the agent's text. The
 * file comes as its own text, not wrapped as a text inside a JSON answer that would be read twice,
 * nor kept as a file object first.
 */
export async function loadFixture(projectId: string, path: string): Promise<FixtureReading> {
  try {
    return readFixture(path, await api.assets.rawText(projectId, path));
  } catch (error) {
    return { refused: `could not replay ${lastSegment(path)}: ${messageOf(error)}` };
  }
}

export type ImageComparer = (golden: string, now: string) => Promise<ImageComparison>;

const percent = (ratio: number) => `${(ratio * 100).toFixed(1)}% pixels`;

async function imageVerdict(golden: string, now: string, compare: ImageComparer): Promise<string> {
  try {
    const { ratio, pass } = await compare(golden, now);
    return `${pass ? "✓ image matches" : "✗ image differs"} (${percent(ratio)})`;
  } catch (error) {
    return `✗ image not compared: ${messageOf(error)}`;
  }
}

/** The status after `replayed`: the scene and image results, each when both sides have one. */
export async function replayVerdict(
  replay: FixtureGolden | null,
  answer: OutsideRecord,
  compare: ImageComparer = compareImages,
): Promise<string> {
  const results: string[] = [];
  const scene = answer.value("scene");
  if (replay?.scene && Array.isArray(scene)) {
    const diff = compareScenes(replay.scene, scene);
    results.push(`${diff.pass ? "✓" : "✗"} ${describeSceneDiff(diff)}`);
  }
  const screenshot = answer.text("screenshot");
  if (replay?.golden && screenshot !== undefined) {
    results.push(await imageVerdict(replay.golden, screenshot, compare));
  }
  return results.length > 0 ? results.join(" · ") : "replay finished (fixture has no golden scene/image)";
}
