/** The agent's answer to a failed call. */
export interface AgentErrorBody {
  error: string;
  code?: string;
}

const maxCodeLength = 80;

/** An error answer of the agent: the message is shown as it is; `status` and `code` drive decisions. */
export class AgentApiError extends Error {
  readonly status: number;
  readonly code?: string;

  constructor(message: string, status: number, code?: string) {
    super(message);
    this.name = "AgentApiError";
    this.status = status;
    if (code !== undefined) this.code = code;
  }
}

export const previewBudgetMessage =
  "This model exceeds the preview memory budget. Use a lighter export with smaller textures.";

/** The error of a download larger than its byte budget. */
export function previewBudgetError(): Error {
  return new Error(previewBudgetMessage);
}

/** Reads an error answer's body; a body that is not a JSON record stands as the status text. */
export async function readErrorBody(response: Response): Promise<Record<string, unknown>> {
  const fallback = { error: response.statusText || String(response.status) };
  try {
    const body: unknown = await response.json();
    return typeof body === "object" && body !== null ? (body as Record<string, unknown>) : fallback;
  } catch {
    return fallback;
  }
}

export function errorMessage(body: Record<string, unknown>, status: number): string {
  return typeof body.error === "string" ? body.error : String(status);
}

export async function agentApiError(response: Response): Promise<AgentApiError> {
  const body = await readErrorBody(response);
  const code = typeof body.code === "string" && body.code.length <= maxCodeLength ? body.code : undefined;
  return new AgentApiError(errorMessage(body, response.status), response.status, code);
}
