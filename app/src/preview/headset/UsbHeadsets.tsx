// The USB headsets adb finds, polled while the panel is open, each with its Open button.
import { useQuery } from "../../ui/queries";
import { useState } from "react";
import { api, previewKeys } from "../../agent";
import { messageOf } from "../../ui/errorMessage";
import { useAction } from "../../ui/useAction";
import { usbMessage, usbRows } from "./shareTexts";

export const usbPollMs = 3000;

export function UsbHeadsets({ projectId, onOpened }: { projectId: string; onOpened: () => unknown }) {
  const devices = useQuery({
    queryKey: previewKeys.headsetDevices,
    queryFn: api.headsetDevices,
    refetchInterval: usbPollMs,
  });
  const [opened, setOpened] = useState<string | null>(null);
  const open = useAction(async (serial: string) => {
    setOpened(null);
    const { url } = await api.projects.openUsb(projectId, serial);
    setOpened(`Opened ${url} in the headset browser.`);
    await onOpened();
  });
  const message = usbMessage(devices.data);
  // A failed look-up is said; the last list found stays shown under it.
  const lookError = devices.isError ? messageOf(devices.error) : null;

  return (
    <div className="space-y-1">
      {lookError && <p className="text-rose-400">{lookError}</p>}
      {devices.data === undefined && lookError ? null : message !== null ? (
        <p>{message}</p>
      ) : (
        <ul className="space-y-1">
          {usbRows(devices.data).map((row) => (
            <li key={row.serial} className="flex items-center gap-2">
              <span className="min-w-0 flex-1 truncate">
                {row.label}
                {row.note && <span className="text-neutral-500"> {row.note}</span>}
              </span>
              <button
                type="button"
                className="rounded border border-neutral-700 bg-neutral-800 px-2 py-0.5 disabled:opacity-50"
                disabled={!row.ready || open.busy}
                onClick={() => void open.run(row.serial)}
              >
                Open
              </button>
            </li>
          ))}
        </ul>
      )}
      {open.error ? <p className="text-rose-400">{open.error}</p> : opened && <p>{opened}</p>}
    </div>
  );
}
