// What the phone run controls show and how often they ask, from the agent's phone run state.
import type { Phone, PhoneStatus } from "../../agent";

export const phoneWaitingPollMs = 2000;
export const phoneRestPollMs = 8000;
export const phoneWorkingPollMs = 1500;

/** The agent is building or installing: any state but the three settled ones. */
export const isWorking = (status: PhoneStatus): boolean =>
  !["idle", "running", "failed"].includes(status.state);

export const isWaitingForPhone = (status: PhoneStatus): boolean =>
  status.state === "running" && status.serving === true && status.loaded !== true;

export function phonePollMs(status: PhoneStatus | undefined): number | false {
  if (!status) return false;
  if (status.state === "running") return isWaitingForPhone(status) ? phoneWaitingPollMs : false;
  if (status.state === "idle" || status.state === "failed") return phoneRestPollMs;
  return phoneWorkingPollMs;
}

export const readyPhones = (status: PhoneStatus): Phone[] =>
  (status.phones ?? []).filter((phone) => phone.ready);

/** The ready phone the user picked, else the first ready one. */
export function chosenPhone(status: PhoneStatus, picked: string | null): Phone | undefined {
  const ready = readyPhones(status);
  return ready.find((phone) => phone.id === picked) ?? ready[0];
}

export function runButtonText(status: PhoneStatus): string {
  if (isWorking(status)) return "Working…";
  return status.serving ? "Open on my phone again" : "Run on my phone";
}

export const phoneLabel = (phone: Phone): string =>
  phone.platform === "android" ? `${phone.name} (Android)` : phone.name;

export const waitingHint =
  "If the phone asks to find devices on your network, allow it. Keep it awake and on this Wi-Fi.";

function plugInText(status: PhoneStatus): string {
  const kind =
    (status.ios?.length ?? 0) > 0
      ? "Android phone"
      : (status.android?.length ?? 0) > 0
        ? "iPhone"
        : "iPhone or Android phone";
  return `Plug in your ${kind} with a cable and unlock it to run this app on it.`;
}

/** The line beside the controls, in red after a failed run call or in state "failed". */
export function phoneMessage(
  status: PhoneStatus,
  runError: string | null,
): { text: string; failed: boolean } | null {
  if (runError) return { text: runError, failed: true };
  const failed = status.state === "failed";
  const message = status.message ?? "";
  let text: string;
  if (status.state === "running" && !status.serving) return null;
  if (isWaitingForPhone(status)) text = message ? `${message} ${waitingHint}` : waitingHint;
  else if (status.state === "idle") {
    if (readyPhones(status).length > 0) return null;
    const first = status.phones?.[0];
    text = first?.note ? `${first.name}: ${first.note}` : plugInText(status);
  } else text = message;
  return text ? { text, failed } : null;
}
