// A native engine project's preview: a frame rendered through the engine's own tools on demand,
// the editor launch and the headset build, or what this computer still needs.
import { useQuery } from "../ui/queries";
import { useState } from "react";
import { api, previewKeys } from "../agent";
import { messageOf } from "../ui/errorMessage";
import { useAction } from "../ui/useAction";
import { engineFrameKind } from "./engine/engineFrameKinds";
import { checkStatus, type FrameStatus } from "./engine/frameStatus";
import { HeadsetBuildButton } from "./engine/HeadsetBuildButton";
import { missing } from "./engine/missingTools";
import { useObjectUrl } from "./engine/useObjectUrl";

export interface EngineFramePanelProps {
  projectId: string;
  kind: string;
  installing: boolean;
  template: string;
}

export const toolchainsFreshMs = 60_000;

const barButton =
  "rounded border border-neutral-700 bg-neutral-800 px-2 py-0.5 text-neutral-100 disabled:opacity-50";

export function EngineFramePanel({ projectId, kind, installing, template }: EngineFramePanelProps) {
  const texts = engineFrameKind(kind);
  const tools = useQuery({
    queryKey: previewKeys.toolchains,
    queryFn: api.toolchains,
    staleTime: toolchainsFreshMs,
  });
  const missingText = tools.data ? missing(kind, tools.data) : null;
  const ready = !!tools.data && missingText === null;
  // A probe that failed, or answered no report, says so rather than leaving every button disabled.
  const probeError = tools.isError
    ? messageOf(tools.error)
    : tools.data === null
      ? "Could not ask the agent."
      : null;
  const [frame, showFrame] = useObjectUrl();
  const [check, setCheck] = useState("");
  const capture = useAction(async () => {
    const answer = await api.projects.capture(projectId);
    showFrame(answer.image);
    setCheck(answer.check);
  });
  const editor = useAction(() => api.projects.openEditor(projectId));

  let status: FrameStatus | null;
  if (capture.busy && frame === null) status = { text: texts.slow, failed: false };
  else if (capture.error || editor.error) status = { text: (capture.error ?? editor.error)!, failed: true };
  else status = checkStatus(check);

  const captureText = capture.busy ? (frame !== null ? "Rendering…" : texts.starting) : texts.capture;
  const body = frame
    ? null
    : tools.isPending
      ? "…"
      : probeError !== null
        ? null
        : missingText !== null
          ? missingText
          : installing
            ? `The project is being built for the first time${texts.first}. The preview is ready after that.`
            : texts.hint;

  return (
    <div className="flex h-full min-h-0 flex-col bg-neutral-950 text-xs text-neutral-300">
      <div className="flex min-w-0 items-center gap-2 border-b border-neutral-800 px-2 py-1">
        <span title={texts.title} className="font-medium text-neutral-100">
          {texts.label}
        </span>
        <button
          type="button"
          disabled={capture.busy || installing || !ready}
          onClick={() => void capture.run()}
          className={barButton}
        >
          {captureText}
        </button>
        <button
          type="button"
          title={`Open the project in ${texts.editor}`}
          disabled={editor.busy || !ready}
          onClick={() => void editor.run()}
          className={barButton}
        >
          Open in {texts.editor}
        </button>
        {kind !== "visionos" && (
          <HeadsetBuildButton
            projectId={projectId}
            disabled={installing || !ready}
            androidExport={template === "unity-ar-developer"}
          />
        )}
        {status && (
          <span
            role="status"
            className={`min-w-0 truncate ${status.failed ? "text-rose-400" : "text-neutral-400"}`}
          >
            {status.text}
          </span>
        )}
      </div>
      <div className="grid min-h-0 flex-1 place-items-center overflow-hidden p-2">
        {frame ? (
          <img src={frame} alt={texts.alt} className="max-h-full max-w-full object-contain" />
        ) : body === null ? (
          <p className="max-w-md text-center text-sm text-red-400">{probeError}</p>
        ) : (
          <p className="max-w-md text-center text-sm text-neutral-500">{body}</p>
        )}
      </div>
    </div>
  );
}
