// The bottom of the "Agent" tab: the run's status line, the choice of AI, the selection that goes
// along, and the prompt box with its buttons (send or steer, compare, cancel, dictation, talk).
import { Columns2, Send, Square } from "lucide-react";
import { useContext, useEffect, useRef, useState } from "react";
import type { CodeSelection, RunEventEnvelope } from "../agent/runs";
import { EngineModelPicker } from "./EngineModelPicker";
import { IconButton } from "./IconButton";
import { ModelSuggestion } from "./ModelSuggestion";
import { ConnectedServicesPicker } from "./projectMemory";
import type { CostDigest } from "./runDigest";
import { RunStatusLine } from "./RunStatusLine";
import { SelectionNote } from "./SelectionNote";
import { DictationButton, TalkButton, TalkStatus, useTalkMode, useTalkWindowEvents } from "./talk";
import { useHeadsetVoiceBridge } from "../preview/headset/useHeadsetVoiceBridge";
import type { AgentRun } from "./useAgentRun";
import { messageOf } from "../ui/errorMessage";
import { Reveal } from "../ui/motionPresets";
import { PaneShown } from "../ui/paneShown";

export function Composer({
  run,
  projectId,
  inCloud,
  installing,
  cost,
  onCompare,
  selection,
  onClearSelection,
  onSent,
}: {
  run: AgentRun;
  projectId: string;
  inCloud: boolean;
  installing: boolean;
  cost: CostDigest;
  onCompare?: (prompt: string) => Promise<void>;
  selection: CodeSelection | null;
  onClearSelection: (selection?: CodeSelection | null) => void;
  /** A prompt went out: the conversation returns to its live end. */
  onSent: () => void;
}) {
  const [composerText, setComposerText] = useState("");
  const [sending, setSending] = useState(false);
  const [sendError, setSendError] = useState<string | null>(null);
  const composerRef = useRef<HTMLTextAreaElement>(null);
  const composerValue = useRef(composerText);
  useEffect(() => {
    composerValue.current = composerText;
  }, [composerText]);

  const voiceSend = (text: string): Promise<unknown> =>
    run.running ? (run.steer(text) ?? Promise.resolve()) : run.start(text, undefined, { voice: true });
  const conversation = useTalkMode(run.events as RunEventEnvelope[], voiceSend);
  useTalkWindowEvents(conversation);
  const headsetTalk = useHeadsetVoiceBridge(projectId, run.events as RunEventEnvelope[], voiceSend);

  async function send(compare: boolean) {
    const text = composerText;
    const trimmed = text.trim();
    if (trimmed === "" || sending) return;
    setSending(true);
    setSendError(null);
    try {
      if (compare && onCompare) {
        await onCompare(trimmed);
      } else if (run.running) {
        await run.steer(trimmed);
      } else {
        const sent = selection;
        const runId = await run.start(trimmed, sent ?? undefined);
        if (!runId) return;
        onClearSelection(sent);
      }
      if (composerValue.current === text) setComposerText("");
      onSent();
    } catch (error) {
      setSendError(messageOf(error));
    } finally {
      setSending(false);
    }
  }

  // The panel stays mounted behind the Skills tab; coming back to it means typing again.
  const shown = useContext(PaneShown);
  useEffect(() => {
    if (shown) composerRef.current?.focus();
  }, [shown]);

  const blank = composerText.trim() === "";
  const placeholder = run.running
    ? "Steer the agent…"
    : installing
      ? "What should we build? (packages are still installing; the agent starts once they are in)"
      : "What should we build?";

  return (
    <div className="space-y-2 border-t border-neutral-800 px-3 py-2">
      <RunStatusLine state={run.state} runId={run.runId} installing={installing} cost={cost} />
      <EngineModelPicker key={projectId} projectId={projectId} inCloud={inCloud} disabled={run.running} />
      <ModelSuggestion projectId={projectId} />
      {!inCloud && <ConnectedServicesPicker projectId={projectId} />}
      <SelectionNote selection={run.running ? null : selection} onClear={() => onClearSelection()} />
      <TalkStatus conversation={conversation} />
      <Reveal kind="expand" className="text-xs text-sky-300">
        {headsetTalk &&
          "Talking from the headset: what you say there is sent here, and the agent answers in the headset."}
      </Reveal>
      {(sendError || conversation.error) && (
        <div role="alert" className="max-h-24 overflow-auto text-xs wrap-anywhere text-rose-400">
          {sendError ?? conversation.error}
        </div>
      )}
      <div className="flex gap-2">
        <textarea
          ref={composerRef}
          rows={2}
          value={composerText}
          placeholder={placeholder}
          className="min-w-0 flex-1 resize-none rounded border border-neutral-700 bg-neutral-900 px-2 py-1.5 text-sm text-neutral-100"
          onChange={(event) => setComposerText(event.target.value)}
          onKeyDown={(event) => {
            // Enter that confirms an input method's composition (229 in WebKit) belongs to the text.
            const composing = event.nativeEvent.isComposing || event.keyCode === 229;
            if (event.key === "Enter" && !event.shiftKey && !composing) {
              event.preventDefault();
              void send(false);
            }
          }}
        />
        <div className="flex flex-col gap-1">
          <DictationButton
            disabled={conversation.state !== "off"}
            onText={(text) =>
              setComposerText((current) => (current.trim() !== "" ? `${current.trimEnd()} ${text}` : text))
            }
            onError={setSendError}
          />
          <TalkButton conversation={conversation} />
          <IconButton
            title={sending ? "Saving and sending" : "Send"}
            disabled={sending || blank}
            onClick={() => void send(false)}
          >
            <Send size={15} />
          </IconButton>
          {onCompare && (
            <IconButton
              title="Compare: run this prompt in several arms (engines / accounts) side by side"
              disabled={sending || run.running || blank}
              onClick={() => void send(true)}
            >
              <Columns2 size={15} />
            </IconButton>
          )}
          <IconButton
            title="Cancel run"
            disabled={!run.running}
            onClick={() => void run.cancel()?.catch((error: unknown) => setSendError(messageOf(error)))}
          >
            <Square size={15} />
          </IconButton>
        </div>
      </div>
    </div>
  );
}
