// The page's side of a 20 MB XR recording, run in Node against a stand-in agent: saving it as a
// fixture (the preview's post and its copy included), and replaying it (read, parsed and posted to
// the preview, the post's copy included). In the window the preview's frame runs on the page's
// thread, so its half of each post counts too.
import { setAgentConnection } from "../../app/src/agent/connection";
import { outside } from "../../app/src/agent/outside";
import { postToPreview } from "../../app/src/preview/bridge";
import { loadFixture, replayMessage, saveFixture } from "../../app/src/preview/fixtures";

export { setAgentConnection };

/** The fields of a `recording` answer whose fixture is about `megabytes` MB: head and two controllers per frame. */
export function recordingAnswer(megabytes: number) {
  const pose = (i: number, side: number) => ({
    position: [side * 0.2 + Math.sin(i / 30) * 0.01, 1.4 - side * 0.3, -0.3 + i * 1e-5],
    quaternion: [0.01 * side, Math.sin(i / 90), 0, Math.cos(i / 90)],
  });
  const frameOf = (i: number) => ({
    time: i / 72,
    head: pose(i, 0),
    left: { ...pose(i, -1), buttons: [i % 40 < 5, false, false] },
    right: { ...pose(i, 1), buttons: [false, i % 55 < 3, false] },
  });
  const frameBytes = JSON.stringify(frameOf(1)).length + 1;
  const frames = Array.from({ length: Math.ceil((megabytes * 1e6) / frameBytes) }, (_, i) => frameOf(i));
  return {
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
    recording: { format: "iwer", frames } as unknown,
  };
}

/**
 * The preview posts its `recording` answer, with the recording as objects or (tools that send text)
 * as the text it makes of them, and the page saves what it received.
 */
export async function saveRecording(
  projectId: string,
  fields: ReturnType<typeof recordingAnswer>,
  previewSendsText: boolean,
) {
  const { recording, ...rest } = fields;
  const posted = previewSendsText
    ? { ...rest, recordingText: JSON.stringify(recording) }
    : { ...rest, recording };
  const saved = await saveFixture(projectId, outside(structuredClone(posted)));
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
  const frame = {
    contentWindow: {
      postMessage: (message: unknown) => {
        const received = structuredClone(message) as {
          recordingText?: unknown;
        };
        if (typeof received.recordingText === "string") JSON.parse(received.recordingText);
      },
    },
  };
  postToPreview(
    frame as unknown as HTMLIFrameElement,
    "replay",
    replayMessage(reading.replay, previewReadsText),
  );
}
