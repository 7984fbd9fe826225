// The page's side of a 20 MB XR recording, run in Node against a stand-in agent: saving it as a
// fixture (the preview's post and its copy included), and replaying it (read, parsed and posted to
// the preview, the post's copy included). In the window the preview's frame runs on the page's
// thread, so its half of each post counts too.
import { setAgentConnection } from "../../app/src/agent/connection";
import { outside } from "../../app/src/agent/outside";
import { postToPreview } from "../../app/src/preview/bridge";
import { loadFixture, replayMessage, saveFixture } from "../../app/src/preview/fixtures";
import type { SceneObject } from "../../standins/preview/scene.ts";
import { framesOfText, RecordingBytes, replayFrames } from "../../standins/preview/xr-session.js";

export { setAgentConnection };

/**
 * The fields of a `recording` answer whose fixture is about `megabytes` MB: the head and two
 * controllers per frame, as the preview records them, the right one now and then grabbing an object.
 */
export function recordingAnswer(megabytes: number) {
  const pose = (i: number, side: number) => ({
    position: [side * 0.2 + Math.sin(i / 30) * 0.01, 1.4 - side * 0.3, -0.3 + i * 1e-5],
    orientation: [0.01 * side, Math.sin(i / 90), 0, Math.cos(i / 90)],
  });
  const frameOf = (i: number) => ({
    t: Math.round((i * 1000) / 72),
    head: pose(i, 0),
    controllers: {
      left: { ...pose(i, -1), pressed: i % 40 < 5 },
      right: { ...pose(i, 1), pressed: i % 55 < 3 },
    },
  });
  const frameBytes = JSON.stringify(frameOf(1)).length + 1;
  const frames = Array.from({ length: Math.ceil((megabytes * 1e6) / frameBytes) }, (_, i) => frameOf(i));
  const answer = {
    device: "metaQuest3",
    frames: frames.length,
    mode: "vr",
    room: "living-room",
    screenshot: `data:image/jpeg;base64,${"A".repeat(200_000)}`,
    scene: Array.from({ length: 40 }, (_, i) => ({
      type: "mesh",
      name: `part ${i}`,
      position: [i, 0, 0],
    })),
    recording: { format: "xr-dev-session", version: 1, frames } as unknown,
  };
  // Preview tools that send text keep each frame's text as they record it, before the answer is
  // timed; left out of the answer's own members, so it is neither posted nor copied.
  Object.defineProperty(answer, "frameTexts", { value: frames.map((frame) => JSON.stringify(frame)) });
  return answer as typeof answer & { readonly frameTexts?: readonly string[] };
}

/** The scene the preview's frame replays over: boxes within the right controller's reach. */
const previewScene: SceneObject[] = Array.from({ length: 40 }, (_, i) => ({
  id: `part-${i}`,
  parent: null,
  type: "Mesh",
  name: `part ${i}`,
  source: `src/App.jsx:${i + 1}:5-${i + 1}:40`,
  shape: "box",
  visible: true,
  position: [0.2 + (i % 5) * 0.05, 1.1, -0.3],
}));

/** This page's preview tools can send a recording as the UTF-8 bytes of its text. */
export const sendsBytes = true;

/**
 * The bytes preview tools that send them keep while recording, one frame at a time: made before
 * the save is timed, and handed over (so used up) by one save.
 */
export function recordedBytes(fields: ReturnType<typeof recordingAnswer>): RecordingBytes {
  const { format, version, frames } = fields.recording as {
    format: string;
    version: number;
    frames: unknown[];
  };
  const bytes = new RecordingBytes({ format, version });
  for (const frame of frames) bytes.push(frame);
  return bytes;
}

/**
 * The preview posts its `recording` answer, with the recording as objects, (tools that send text)
 * as the text it makes of the frames' texts it kept, or (tools that send bytes) as the bytes it
 * kept, closed and handed over; the page saves what it received.
 */
export async function saveRecording(
  projectId: string,
  fields: ReturnType<typeof recordingAnswer>,
  previewSendsText: boolean,
  kept?: RecordingBytes,
) {
  const { recording, ...rest } = fields;
  // As the preview's tools make it: the recording's members, then the frames' texts joined.
  const text = () =>
    `{"format":"xr-dev-session","version":1,"frames":[${(fields.frameTexts ?? []).join(",")}]}`;
  const bytes = kept?.finish();
  let posted: Record<string, unknown>;
  if (bytes) posted = { ...rest, recordingBytes: bytes };
  else if (previewSendsText) posted = { ...rest, recordingText: text() };
  else posted = { ...rest, recording };
  const transfer = bytes ? [bytes.buffer] : [];
  const saved = await saveFixture(projectId, outside(structuredClone(posted, { transfer })));
  if (!saved.saved) throw new Error(saved.status);
  return saved.status.replace(/^saved (\S+) .*$/, "$1");
}

/**
 * Reads the fixture and posts its replay to a frame whose window copies the message as a post does,
 * in the form the preview's tools read (the recording's text, or its objects for older tools). The
 * frame parses a text itself: in the window it runs on the page's thread, so that counts too.
 */
export async function replayRecording(projectId: string, path: string, previewReadsText: boolean) {
  const reading = await loadFixture(projectId, path);
  if ("refused" in reading) throw new Error(reading.refused);
  // The preview's frame replays what it receives over its scene, as the preview tools do.
  const frame = {
    contentWindow: {
      postMessage: (message: unknown) => {
        const received = structuredClone(message) as {
          recordingText?: unknown;
          recording?: { frames?: unknown };
        };
        const frames =
          typeof received.recordingText === "string"
            ? framesOfText(received.recordingText)
            : received.recording?.frames;
        if (!frames) throw new Error("the preview found no frames");
        replayFrames(previewScene, frames);
      },
    },
  };
  postToPreview(
    frame as unknown as HTMLIFrameElement,
    "replay",
    replayMessage(reading.replay, previewReadsText),
  );
}
