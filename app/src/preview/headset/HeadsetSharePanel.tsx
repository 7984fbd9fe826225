// "Open on a headset": the preview shared on the network as a QR code (with talk from the headset),
// and the USB headsets adb finds.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { X } from "lucide-react";
import { useState } from "react";
import { api, previewKeys } from "../../agent";
import { messageOf } from "../../ui/errorMessage";
import { useAction } from "../../ui/useAction";
import { useCopy } from "../../ui/useCopy";
import { Swap } from "../../ui/motionPresets";
import { headsetVoiceSession, useHeadsetVoiceSession } from "./headsetVoiceSession";
import { headsetLink, hostLabel } from "./shareTexts";
import { UsbHeadsets } from "./UsbHeadsets";
import { useQrCode } from "./useQrCode";

const buttonClass =
  "rounded border border-neutral-700 bg-neutral-800 px-2 py-0.5 text-neutral-100 hover:bg-neutral-700 disabled:opacity-50";

export const certificateNote =
  "First time: the headset browser warns that the connection is not private (the certificate is made on this computer). Choose Advanced → Proceed. Anyone with this link on your network sees the preview until you stop sharing.";

export function HeadsetSharePanel({ projectId, onClose }: { projectId: string; onClose: () => void }) {
  const client = useQueryClient();
  const share = useQuery({
    queryKey: previewKeys.headset(projectId),
    queryFn: () => api.projects.headset(projectId),
  });
  const talk = useHeadsetVoiceSession(projectId);
  const [hostIndex, setHostIndex] = useState(0);
  const urls = share.data?.lan?.urls;
  const link = headsetLink(talk, urls, hostIndex);
  const refresh = () => client.invalidateQueries({ queryKey: previewKeys.headset(projectId) });

  return (
    <div
      role="dialog"
      aria-label="Open on a headset"
      className="w-80 space-y-3 rounded border border-neutral-700 bg-neutral-900 p-3 text-xs text-neutral-300 shadow-lg"
    >
      <div className="flex items-center justify-between">
        <h2 className="text-sm font-medium text-neutral-100">Open on a headset</h2>
        <button
          type="button"
          aria-label="Close"
          onClick={onClose}
          className="text-neutral-400 hover:text-neutral-100"
        >
          <X size={14} />
        </button>
      </div>
      <section className="space-y-2">
        <h3 className="font-medium text-neutral-200">Same Wi-Fi</h3>
        {share.isError && <p className="text-rose-400">{messageOf(share.error)}</p>}
        <Swap id={link === null ? "off" : "on"} as="div">
          {link === null ? (
            <StartSharing projectId={projectId} onShared={refresh} />
          ) : (
            <Sharing
              projectId={projectId}
              link={link}
              urls={talk ? [] : (urls ?? [])}
              hostIndex={Math.min(hostIndex, (urls?.length ?? 1) - 1)}
              onHost={setHostIndex}
              talking={talk !== null}
              onChanged={refresh}
            />
          )}
        </Swap>
      </section>
      <section className="space-y-2">
        <h3 className="font-medium text-neutral-200">USB (Quest, Pico, Android XR)</h3>
        <UsbHeadsets projectId={projectId} onOpened={refresh} />
      </section>
    </div>
  );
}

function StartSharing({ projectId, onShared }: { projectId: string; onShared: () => unknown }) {
  const share = useAction(async () => {
    await api.projects.shareLan(projectId);
    await onShared();
  });
  return (
    <div className="space-y-2">
      <p>
        Share this preview on your network over HTTPS. The headset scans a QR code; edits keep hot-reloading.
      </p>
      <button type="button" className={buttonClass} disabled={share.busy} onClick={() => void share.run()}>
        {share.busy ? "Starting…" : "Share on Wi-Fi"}
      </button>
      {share.error && <p className="text-rose-400">{share.error}</p>}
    </div>
  );
}

function Sharing({
  projectId,
  link,
  urls,
  hostIndex,
  onHost,
  talking,
  onChanged,
}: {
  projectId: string;
  link: string;
  urls: readonly string[];
  hostIndex: number;
  onHost: (index: number) => void;
  talking: boolean;
  onChanged: () => unknown;
}) {
  const qr = useQrCode(link);
  const copy = useCopy();
  const stop = useAction(async () => {
    headsetVoiceSession.stop(projectId);
    await api.projects.stopLan(projectId);
    await onChanged();
  });
  return (
    <div className="space-y-2">
      <div className="grid h-[220px] w-[220px] place-items-center bg-white">
        {qr && <img src={qr} alt="QR code for the headset link" width={220} height={220} />}
      </div>
      {urls.length > 1 && (
        <select
          aria-label="Network address"
          value={hostIndex}
          onChange={(event) => onHost(Number(event.target.value))}
          className="rounded border border-neutral-700 bg-neutral-800 px-1 py-0.5"
        >
          {urls.map((url, index) => (
            <option key={url} value={index}>
              {hostLabel(url)}
            </option>
          ))}
        </select>
      )}
      <div className="flex gap-2">
        <button type="button" className={buttonClass} onClick={() => void copy.copy(link)}>
          Copy link
        </button>
        <button type="button" className={buttonClass} onClick={() => void stop.run()}>
          Stop sharing
        </button>
      </div>
      {copy.error && <p className="text-rose-400">{copy.error}</p>}
      {stop.error && <p className="text-rose-400">{stop.error}</p>}
      <TalkBox projectId={projectId} talking={talking} onStarted={onChanged} />
      <p className="text-neutral-500">{certificateNote}</p>
    </div>
  );
}

function TalkBox({
  projectId,
  talking,
  onStarted,
}: {
  projectId: string;
  talking: boolean;
  onStarted: () => unknown;
}) {
  const start = useAction(async () => {
    await headsetVoiceSession.start(projectId);
    await onStarted();
  });
  return (
    <div className="space-y-1 rounded border border-neutral-800 p-2">
      <h4 className="font-medium text-neutral-200">Talk with the agent in the headset</h4>
      {talking ? (
        <>
          <p>
            Scan the code again in the headset. In VR or AR, press Talk below your view and speak; the agent
            answers there.
          </p>
          <button type="button" className={buttonClass} onClick={() => headsetVoiceSession.stop(projectId)}>
            Stop talking in the headset
          </button>
        </>
      ) : (
        <>
          <p>
            The headset listens while you choose Talk, and plays the agent’s answers. Uses your voice setting.
          </p>
          <button
            type="button"
            className={buttonClass}
            disabled={start.busy}
            onClick={() => void start.run()}
          >
            {start.busy ? "Starting…" : "Talk in the headset"}
          </button>
          {start.error && <p className="text-rose-400">{start.error}</p>}
        </>
      )}
    </div>
  );
}
