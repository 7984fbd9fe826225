// Whether the welcome questions were answered, kept on this computer and with the hosted account.
// Storage and network failures are swallowed: answers stay here, marked unsent, and go out on a
// later start once the user is signed in.
import { accountApi } from "../../hosted/accountApi";
import { analytics } from "../../hosted/analytics";
import type { WebApiRecord } from "../../hosted/webApiRequest";
import { normaliseSurveyAnswers, type SurveyAnswers } from "./surveyAnswers";

export const welcomeStorageKey = "quillmoor.welcome";

interface WelcomeRecord {
  answers: SurveyAnswers;
  sent: boolean;
}

export function readWelcome(): WelcomeRecord | undefined {
  try {
    const text = localStorage.getItem(welcomeStorageKey);
    if (text === null) return undefined;
    const record = JSON.parse(text) as { answers?: unknown; sent?: unknown } | null;
    const answers = normaliseSurveyAnswers(record?.answers);
    return answers ? { answers, sent: record?.sent === true } : undefined;
  } catch {
    return undefined;
  }
}

function writeWelcome(record: WelcomeRecord): void {
  try {
    localStorage.setItem(welcomeStorageKey, JSON.stringify(record));
  } catch {
    // Kept for this page load only; the survey is asked again next start.
  }
}

async function send(answers: SurveyAnswers): Promise<void> {
  try {
    await accountApi.setWelcome(answers as WebApiRecord);
    writeWelcome({ answers, sent: true });
  } catch {
    // Sent again on a later start.
  }
}

export const welcomeSurveyStore = {
  async done(signedIn: boolean): Promise<boolean> {
    const local = readWelcome();
    if (local) {
      if (!local.sent && signedIn) await send(local.answers);
      return true;
    }
    if (!signedIn) return false;
    const remote = await accountApi.welcome().catch(() => undefined);
    const answers = normaliseSurveyAnswers(remote?.answers);
    if (!answers) return false;
    writeWelcome({ answers, sent: true });
    return true;
  },

  async save(given: unknown, signedIn: boolean): Promise<void> {
    const answers = normaliseSurveyAnswers(given);
    if (!answers) return;
    writeWelcome({ answers, sent: false });
    analytics.survey(answers);
    if (signedIn) await send(answers);
  },
};
