// The bar above a web project's preview: the scene toggle, recording and replaying XR play-throughs,
// the emulated headset and room as the preview reports them, one status line, and the relay of
// talk mode between the workspace and the preview's Talk button. What follows the loaded preview is
// made again on each reload; the Headset panel is not, so a share or a scan in it goes on.
import { useEffect, useRef, useState } from "react";
import type { Project } from "../agent";
import { Swap } from "../ui/motionPresets";
import { postToPreview, usePreviewMessages, type PreviewFrameRef } from "./bridge";
import {
  fixtureLabel,
  hasRecording,
  loadFixture,
  replayMessage,
  replayVerdict,
  saveFixture,
  type FixtureGolden,
} from "./fixtures";
import { HeadsetButton } from "./HeadsetButton";
import { microphoneAvailable } from "../settings/voice/microphone";
import { PreviewCaptureButton } from "./PreviewCaptureButton";
import { emulatedDevices, roomLabel, syntheticRooms } from "./xrDevices";

export type XrBarMode = "idle" | "recording" | "replaying";

export const voiceToggleEvent = "quillmoor-voice-toggle";
export const voiceStateEvent = "quillmoor-voice-state";

export interface XrToolsBarProps {
  projectId: string;
  project: Project | undefined;
  frame: PreviewFrameRef;
  fixtures: readonly string[];
  onSaved: () => void;
  sceneOpen: boolean;
  onToggleScene: () => void;
  /** Rises each time the preview loads again. */
  reloadCount: number;
}

const isDevice = (key: string) => emulatedDevices.some((device) => device.key === key);
const isRoom = (room: string) => (syntheticRooms as readonly string[]).includes(room);

const choiceClass = "rounded border border-neutral-700 bg-neutral-900 px-1 py-0.5 disabled:opacity-40";

export function XrToolsBar({ reloadCount, ...tools }: XrToolsBarProps) {
  return (
    <div
      role="toolbar"
      aria-label="XR tools"
      // Wraps onto a second row rather than push Capture and Headset out of a narrow pane.
      className="relative flex min-w-0 flex-wrap items-center gap-x-2 gap-y-1 border-b border-neutral-800 px-2 py-1 text-xs"
    >
      <LoadedPreviewTools key={reloadCount} {...tools} />
      <HeadsetButton projectId={tools.projectId} />
    </div>
  );
}

/** The tools whose state belongs to one load of the preview. */
function LoadedPreviewTools({
  projectId,
  project,
  frame,
  fixtures,
  onSaved,
  sceneOpen,
  onToggleScene,
}: Omit<XrToolsBarProps, "reloadCount">) {
  const [mode, setMode] = useState<XrBarMode>("idle");
  const [status, setStatus] = useState<string | null>(null);
  const [room, setRoom] = useState<string | null>(null);
  const [device, setDevice] = useState<string | null>(null);
  // A chosen fixture is being read: the bar is busy with the replay already.
  const [reading, setReading] = useState(false);
  // The golden data of the fixture being replayed, from its choice until `replayed`.
  const replaying = useRef<FixtureGolden | null>(null);
  // Whether the frame's preview tools said at `ready` that they read a replay's recording as text,
  // and that they send a recording as text, or as the UTF-8 bytes of its text, when asked.
  const previewReadsText = useRef(false);
  const previewSendsText = useRef(false);
  const previewSendsBytes = useRef(false);

  usePreviewMessages(frame, ({ op, fields }) => {
    switch (op) {
      case "ready": {
        previewReadsText.current = fields.boolean("textReplay") === true;
        previewSendsText.current = fields.boolean("textRecording") === true;
        previewSendsBytes.current = fields.boolean("bytesRecording") === true;
        const reported = fields.text("device");
        if (reported === undefined || !isDevice(reported)) return;
        setDevice(reported);
        postToPreview(frame.current, "voice-button", { enabled: microphoneAvailable() });
        return;
      }
      case "room": {
        const reported = fields.text("room");
        if (reported !== undefined && isRoom(reported)) setRoom(reported);
        return;
      }
      case "recording":
        // Without its recording, in any of its forms, the answer is ignored: the bar stays recording.
        if (!hasRecording(fields)) return;
        void saveFixture(projectId, fields).then(({ status: text, saved }) => {
          setMode("idle");
          setStatus(text);
          if (saved) onSaved();
        });
        return;
      case "replayed": {
        setMode("idle");
        const replay = replaying.current;
        replaying.current = null;
        void replayVerdict(replay, fields).then(setStatus);
        return;
      }
      case "voice-toggle":
        window.dispatchEvent(new Event(voiceToggleEvent));
        return;
      case "error":
        setMode("idle");
        setStatus(fields.text("message") ?? "error");
        return;
    }
  });

  // Talk mode's state goes to the preview's Talk button.
  useEffect(() => {
    const relay = (event: Event) => {
      postToPreview(frame.current, "voice-state", { state: (event as CustomEvent<unknown>).detail });
    };
    window.addEventListener(voiceStateEvent, relay);
    return () => window.removeEventListener(voiceStateEvent, relay);
  }, [frame]);

  const idle = mode === "idle" && !reading;
  const record = () => {
    setStatus(null);
    setMode("recording");
    postToPreview(
      frame.current,
      "record",
      previewSendsBytes.current ? { asBytes: true } : previewSendsText.current ? { asText: true } : {},
    );
  };
  const replay = async (path: string) => {
    setReading(true);
    const fixture = await loadFixture(projectId, path).finally(() => setReading(false));
    if ("refused" in fixture) {
      setStatus(fixture.refused);
      return;
    }
    const { replay: chosen } = fixture;
    // Only the golden data stays for the comparison; the recording is not held through the replay.
    replaying.current = { name: chosen.name, golden: chosen.golden, scene: chosen.scene };
    setMode("replaying");
    setStatus(`replaying ${chosen.name}`);
    // The preview replays in the recording's room; the choice shows that room, not the one before.
    const recorded = chosen.options.room;
    if (recorded !== undefined && isRoom(recorded)) setRoom((shown) => (shown === null ? null : recorded));
    postToPreview(frame.current, "replay", replayMessage(chosen, previewReadsText.current));
  };

  return (
    <>
      <button
        type="button"
        aria-pressed={sceneOpen}
        title="The live scene hierarchy: click an object to outline it and open its code"
        className="rounded px-1.5 py-0.5 hover:bg-neutral-800 aria-pressed:bg-neutral-800 aria-pressed:text-sky-300"
        onClick={onToggleScene}
      >
        Scene
      </button>
      <span
        title="Enter AR/VR in the preview first, then record a play-through as a fixture"
        className="text-neutral-500"
      >
        XR
      </span>
      {mode === "recording" ? (
        <button type="button" className="text-rose-300" onClick={() => postToPreview(frame.current, "stop")}>
          Stop &amp; save
        </button>
      ) : (
        <button type="button" disabled={!idle} className="disabled:opacity-40" onClick={record}>
          Record
        </button>
      )}
      {device !== null && (
        <select
          aria-label="Emulated headset"
          title="Which headset is emulated. Meta VR Glasses: aim with your eyes, pinch to select, a narrower view"
          value={device}
          disabled={!idle}
          className={choiceClass}
          // The shown value follows the preview's next `ready`, not the choice.
          onChange={(event) => postToPreview(frame.current, "device", { device: event.target.value })}
        >
          {emulatedDevices.map((entry) => (
            <option key={entry.key} value={entry.key}>
              {entry.label}
            </option>
          ))}
        </select>
      )}
      {room !== null && (
        <select
          aria-label="Room"
          title="Synthetic room of the emulated headset: AR hit tests, planes and meshes (recorded into fixtures)"
          value={room}
          disabled={!idle}
          className={choiceClass}
          onChange={(event) => postToPreview(frame.current, "room", { room: event.target.value })}
        >
          {syntheticRooms.map((entry) => (
            <option key={entry} value={entry}>
              {roomLabel(entry)}
            </option>
          ))}
        </select>
      )}
      {fixtures.length > 0 && (
        <select
          aria-label="Replay fixture"
          value=""
          disabled={!idle}
          className={choiceClass}
          onChange={(event) => {
            if (event.target.value !== "") void replay(event.target.value);
          }}
        >
          <option value="">replay fixture…</option>
          {fixtures.map((path) => (
            <option key={path} value={path}>
              {fixtureLabel(path)}
            </option>
          ))}
        </select>
      )}
      <span role="status" className="min-w-40 flex-1 truncate text-neutral-400" title={status ?? undefined}>
        <Swap id={status ?? ""}>{status}</Swap>
      </span>
      {project && <PreviewCaptureButton project={project} frame={frame} />}
    </>
  );
}
