// Development only: tags each scene element with the place in its file that wrote it
// ("file:line:col-line:col"), so that a click in the preview can open that code.
export function sourceLocation(file, loc) {
  return (
    file +
    ":" +
    loc.start.line +
    ":" +
    (loc.start.column + 1) +
    "-" +
    loc.end.line +
    ":" +
    (loc.end.column + 1)
  );
}

// A Babel plugin for the project's build: lower-case JSX elements get a `userData.source`.
export function quillmoorSource({ types: t }) {
  return {
    visitor: {
      JSXOpeningElement(path, state) {
        const name = path.node.name;
        if (name.type !== "JSXIdentifier" || !/^[a-z]/.test(name.name) || !path.parent.loc) return;
        const file = state.file.opts.sourceFileName || state.filename || "";
        const value = t.objectExpression([
          t.objectProperty(t.identifier("source"), t.stringLiteral(sourceLocation(file, path.parent.loc))),
        ]);
        path.node.attributes.push(
          t.jsxAttribute(t.jsxIdentifier("userData"), t.jsxExpressionContainer(value)),
        );
      },
    },
  };
}
