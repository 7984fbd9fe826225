// The page a headset opens to talk with the agent: the shared preview above, a Talk control below
// (text stands in for speech here), and the agent's answers as they are said.
export function talkPage(previewPath: string): string {
  return `<!doctype html>
<html>
  <head>
    <meta charset="utf-8" />
    <title>Talk with the agent</title>
    <style>
      html, body { margin: 0; height: 100%; background: #000; color: #e2e8f0; font: 14px system-ui, sans-serif; }
      body { display: grid; grid-template-rows: 1fr auto auto; }
      iframe { border: 0; width: 100%; height: 100%; }
      form, ol { margin: 0; padding: 8px; background: #0b1118; }
      ol { list-style: none; max-height: 30vh; overflow: auto; }
    </style>
  </head>
  <body>
    <iframe src="${previewPath}" title="Preview"></iframe>
    <form id="talk">
      <label>What you say <input name="text" autocomplete="off" /></label>
      <button>Talk</button>
    </form>
    <ol id="said" aria-label="The agent says"></ol>
    <script>
      const form = document.getElementById("talk");
      form.addEventListener("submit", async (event) => {
        event.preventDefault();
        const text = form.elements.text.value.trim();
        if (!text) return;
        form.elements.text.value = "";
        await fetch("heard", { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ text }) });
      });
      let next = 0;
      async function listen() {
        try {
          const answer = await fetch("said?after=" + next).then((r) => r.json());
          for (const line of answer.said) {
            const item = document.createElement("li");
            item.textContent = line;
            document.getElementById("said").append(item);
          }
          next = answer.next;
        } catch {}
        setTimeout(listen, 300);
      }
      listen();
    </script>
  </body>
</html>
`;
}
