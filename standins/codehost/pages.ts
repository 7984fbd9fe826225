// The device page a person opens to approve or deny a sign-in code.
const escapeHtml = (text: string) => text.replace(/[&<>"']/g, (char) => `&#${char.charCodeAt(0)};`);

const page = (title: string, body: string) =>
  `<!doctype html><html lang="en"><meta charset="utf-8"><title>${title}</title>` +
  `<body style="font-family:sans-serif;max-width:32rem;margin:3rem auto">${body}</body></html>`;

export const devicePage = () =>
  page(
    "Device activation",
    `<h1>Device activation</h1>
<p>Enter the code shown by the app asking to use your account.</p>
<form method="post" action="/login/device">
<label>Code <input name="user_code" autocomplete="off" autofocus></label>
<p><button name="action" value="approve">Approve</button> <button name="action" value="deny">Deny</button></p>
</form>`,
  );

export function answerPage(outcome: "approved" | "denied" | "unknown", code: string): string {
  if (outcome === "approved")
    return page(
      "Device approved",
      "<h1>Device approved</h1><p>You can close this tab and return to the app.</p>",
    );
  if (outcome === "denied")
    return page("Sign-in denied", "<h1>Sign-in denied</h1><p>The app was not given access.</p>");
  return page(
    "Unknown code",
    `<h1>Unknown code</h1><p>No sign-in is waiting for the code ${escapeHtml(code)}.</p><p><a href="/login/device">Try again</a></p>`,
  );
}
