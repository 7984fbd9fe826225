// A tool's one error line; nothing while there is no error.
export function ErrorLine({ error }: { error: string | null }) {
  if (error === null) return null;
  return (
    <p role="alert" className="text-amber-400">
      {error}
    </p>
  );
}
