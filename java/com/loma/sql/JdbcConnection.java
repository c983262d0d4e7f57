// java.sql.Connection over the engine's connection peer. Closing commits
// nothing: the engine rolls back what the connection left open, destroys its
// statements, and the peer is released. After close every method but
// isClosed, isValid and close throws SQLSTATE 08003. A progress indicator
// runs in the middle of its statement's run: from there the connection and
// its statements refuse everything with SQLSTATE HY010 but cancel and the
// statements' getPercent (other connections serve as ever). abort closes as
// close does, its work done by the executor it is given.
package com.loma.sql;

import java.sql.SQLClientInfoException;
import java.sql.SQLException;
import java.sql.SQLFeatureNotSupportedException;
import java.sql.SQLWarning;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import java.util.Set;
import java.util.WeakHashMap;
import java.util.concurrent.Executor;
import java.util.concurrent.atomic.AtomicInteger;

public class JdbcConnection extends UnsupportedConnection {
    private final Connection peer;
    private final String url;
    // The statements to close with the connection, held weakly: one the
    // application no longer reaches lets its engine peer go by itself
    // (PeerRelease), and the engine's close lets go of what is left.
    private final Set<JdbcStatement> statements = Collections.newSetFromMap(new WeakHashMap<>());
    private volatile boolean closed;

    JdbcConnection(Connection peer, String url) {
        this.peer = peer;
        this.url = url;
    }

    /** The URL the engine was given: the prefix and the canonical directory. */
    public String getUrl() {
        return url;
    }

    /**
     * The connections whose statements' progress indicators this thread is
     * running, innermost last. Such a connection is in the middle of a run
     * on this thread: a run, commit, rollback or close of it from there
     * would wait for that run or tear it down under its feet.
     */
    private static final ThreadLocal<List<JdbcConnection>> REPORTING = ThreadLocal.withInitial(ArrayList::new);
    /** Indicators running in the process now: while none is, no thread's list needs looking at. */
    private static final AtomicInteger INDICATORS_RUNNING = new AtomicInteger();

    void checkOpen() throws SQLException {
        if (closed) {
            throw SqlErrors.of("connection is closed", "08003");
        }
        checkNotReporting();
    }

    /** Throws HY010 when called from a progress indicator of a statement of this connection. */
    void checkNotReporting() throws SQLException {
        if (INDICATORS_RUNNING.get() != 0 && REPORTING.get().contains(this)) {
            throw new SQLException("connection busy: called from the progress indicator of its running statement",
                                   "HY010");
        }
    }

    /** Runs the indicator with this connection marked busy on this thread. */
    void report(ProgressIndicator indicator, int percent) {
        List<JdbcConnection> reporting = REPORTING.get();
        reporting.add(this);
        INDICATORS_RUNNING.incrementAndGet();
        try {
            indicator.progress(percent);
        } finally {
            INDICATORS_RUNNING.decrementAndGet();
            reporting.remove(reporting.size() - 1);
        }
    }

    private <S extends JdbcStatement> S track(S statement) {
        synchronized (statements) {
            statements.add(statement);
        }
        return statement;
    }

    void forget(JdbcStatement statement) {
        synchronized (statements) {
            statements.remove(statement);
        }
    }

    @Override
    public java.sql.Statement createStatement() throws SQLException {
        return createStatement(java.sql.ResultSet.TYPE_FORWARD_ONLY, java.sql.ResultSet.CONCUR_READ_ONLY,
                               java.sql.ResultSet.HOLD_CURSORS_OVER_COMMIT);
    }

    @Override
    public java.sql.Statement createStatement(int type, int concurrency) throws SQLException {
        return createStatement(type, concurrency, java.sql.ResultSet.HOLD_CURSORS_OVER_COMMIT);
    }

    @Override
    public java.sql.Statement createStatement(int type, int concurrency, int holdability) throws SQLException {
        checkOpen();
        ResultSetRules.checkKind(type, concurrency, holdability);
        int handle = peer.createStatementN();
        if (handle == 0) {
            throw SqlErrors.of("connection is closed", "08003");
        }
        Statement statement = new Statement(handle);
        statement.own();
        return track(new JdbcStatement(this, statement, type));
    }

    @Override
    public java.sql.PreparedStatement prepareStatement(String sql) throws SQLException {
        return prepareStatement(sql, java.sql.ResultSet.TYPE_FORWARD_ONLY, java.sql.ResultSet.CONCUR_READ_ONLY,
                                java.sql.ResultSet.HOLD_CURSORS_OVER_COMMIT);
    }

    @Override
    public java.sql.PreparedStatement prepareStatement(String sql, int type, int concurrency) throws SQLException {
        return prepareStatement(sql, type, concurrency, java.sql.ResultSet.HOLD_CURSORS_OVER_COMMIT);
    }

    @Override
    public java.sql.PreparedStatement prepareStatement(String sql, int type, int concurrency, int holdability)
            throws SQLException {
        checkOpen();
        ResultSetRules.checkKind(type, concurrency, holdability);
        int handle = peer.prepareStatementN(sql);
        if (handle == 0) {
            throw SqlErrors.of("connection is closed", "08003");
        }
        // Whether it is a query is asked once, here: the runs of executeQuery
        // refuse any other statement without a native call.
        PreparedStatement prepared = new PreparedStatement(handle);
        prepared.own();
        boolean query = false;
        boolean asked = false;
        try {
            query = prepared.isQueryN();
            asked = true;
        } finally {
            if (!asked) {
                prepared.releasePeer();  // no Java object will close it
            }
        }
        return track(new JdbcPreparedStatement(this, prepared, type, query));
    }

    @Override
    public java.sql.PreparedStatement prepareStatement(String sql, int autoGeneratedKeys) throws SQLException {
        if (autoGeneratedKeys != java.sql.Statement.NO_GENERATED_KEYS) {
            throw new SQLFeatureNotSupportedException("generated keys are not supported", "0A000");
        }
        return prepareStatement(sql);
    }

    @Override
    public java.sql.CallableStatement prepareCall(String sql) throws SQLException {
        checkOpen();
        throw new SQLFeatureNotSupportedException("the engine has no stored procedures", "0A000");
    }

    @Override
    public String nativeSQL(String sql) throws SQLException {
        checkOpen();
        return peer.nativeSQL(sql);
    }

    @Override
    public void setAutoCommit(boolean autoCommit) throws SQLException {
        checkOpen();
        peer.setAutoCommitN(autoCommit);
    }

    @Override
    public boolean getAutoCommit() throws SQLException {
        checkOpen();
        return peer.getAutoCommit();
    }

    // Under auto-commit every statement commits or rolls back by itself:
    // there is no transaction for the caller to end.
    @Override
    public void commit() throws SQLException {
        checkOpen();
        checkNoAutoCommit("commit");
        peer.commitN();
    }

    @Override
    public void rollback() throws SQLException {
        checkOpen();
        checkNoAutoCommit("rollback");
        peer.rollbackN();
    }

    private void checkNoAutoCommit(String what) throws SQLException {
        if (peer.getAutoCommit()) {
            throw new SQLException(what + " under auto-commit: no transaction is open", "25000");
        }
    }

    @Override
    public void close() throws SQLException {
        List<JdbcStatement> open = markClosed();
        if (open != null) {
            release(open);
        }
    }

    /**
     * Marks the connection closed and answers its statements; null when it
     * was closed already (or another thread closes it).
     */
    private List<JdbcStatement> markClosed() throws SQLException {
        if (closed) {
            return null;
        }
        checkNotReporting();
        synchronized (statements) {
            if (closed) {
                return null;
            }
            closed = true;
            List<JdbcStatement> open = new ArrayList<>(statements);
            statements.clear();
            return open;
        }
    }

    /** Closes the statements, then the engine's connection: its transaction rolls back, its locks and files go. */
    private void release(List<JdbcStatement> open) throws SQLException {
        SQLException first = null;
        // Every run is cancelled before any is waited for: one waiting for the
        // connection's turn behind another that waits for a table lock ends
        // with it, and none gets to commit meanwhile.
        for (JdbcStatement statement : open) {
            try {
                statement.cancel();
            } catch (SQLException e) {
                first = first == null ? e : first;
            }
        }
        for (JdbcStatement statement : open) {
            try {
                statement.close();
            } catch (SQLException e) {
                first = first == null ? e : first;
            }
        }
        try {
            peer.closeN();
        } finally {
            int handle = peer.This;
            peer.This = 0;
            peer.destroy(handle);
        }
        if (first != null) {
            throw first;
        }
    }

    /**
     * Closed at once: every method but isClosed, isValid and close (which
     * does nothing then) refuses from now on, and runs of other threads are
     * cancelled (they fail with HY008). The rest of a close (the statements,
     * the rollback, the locks and files) runs on the executor, as a pool
     * abandoning the connection asks; its errors have no caller to go to.
     */
    @Override
    public void abort(Executor executor) throws SQLException {
        if (executor == null) {
            throw new SQLException("invalid argument: null executor", "HY009");
        }
        List<JdbcStatement> open = markClosed();
        if (open == null) {
            return;
        }
        for (JdbcStatement statement : open) {
            try {
                statement.cancel();
            } catch (SQLException e) {
                // its close on the executor ends it all the same
            }
        }
        Runnable rest = () -> {
            try {
                release(open);
            } catch (SQLException e) {
                // nobody is left to tell: the connection is gone either way
            }
        };
        try {
            executor.execute(rest);
        } catch (java.util.concurrent.RejectedExecutionException e) {
            release(open);  // an executor that takes no work: the locks and files must go all the same
        }
    }

    @Override
    public boolean isClosed() {
        return closed;
    }

    @Override
    public boolean isValid(int timeout) throws SQLException {
        if (timeout < 0) {
            throw new SQLException("negative timeout", "HY000");
        }
        return !closed;
    }

    @Override
    public java.sql.DatabaseMetaData getMetaData() throws SQLException {
        checkOpen();
        return new DatabaseMetaData(peer.getMetaDataN(), this);
    }

    @Override
    public void setReadOnly(boolean readOnly) throws SQLException {
        checkOpen();
        peer.setReadOnly(readOnly);
    }

    @Override
    public boolean isReadOnly() throws SQLException {
        checkOpen();
        return peer.isReadOnly();
    }

    @Override
    public void setCatalog(String catalog) throws SQLException {
        checkOpen();
        if (catalog != null) {
            peer.setCatalog(catalog);
        }
    }

    @Override
    public String getCatalog() throws SQLException {
        checkOpen();
        return peer.getCatalog();
    }

    @Override
    public void setTransactionIsolation(int level) throws SQLException {
        checkOpen();
        if (level == TRANSACTION_REPEATABLE_READ || level == TRANSACTION_SERIALIZABLE) {
            // A level java.sql names that the engine does not offer: the engine's code and text, the
            // SQLSTATE of an optional feature not implemented.
            throw new SQLFeatureNotSupportedException("transaction isolation not supported [805]", "HYC00", 805);
        }
        peer.setTransactionIsolation(level);
    }

    @Override
    public int getTransactionIsolation() throws SQLException {
        checkOpen();
        return peer.getTransactionIsolation();
    }

    @Override
    public SQLWarning getWarnings() throws SQLException {
        checkOpen();
        return null;
    }

    @Override
    public void clearWarnings() throws SQLException {
        checkOpen();
    }

    @Override
    public Map<String, Class<?>> getTypeMap() throws SQLException {
        checkOpen();
        return Collections.emptyMap();
    }

    @Override
    public void setHoldability(int holdability) throws SQLException {
        checkOpen();
        ResultSetRules.checkHoldability(holdability);
    }

    @Override
    public int getHoldability() throws SQLException {
        checkOpen();
        return java.sql.ResultSet.HOLD_CURSORS_OVER_COMMIT;
    }

    @Override
    public String getSchema() throws SQLException {
        checkOpen();
        return null;
    }

    @Override
    public void setSchema(String schema) throws SQLException {
        checkOpen();
    }

    @Override
    public void setClientInfo(String name, String value) throws SQLClientInfoException {
        throw new SQLClientInfoException("the engine keeps no client information", null);
    }

    @Override
    public void setClientInfo(Properties properties) throws SQLClientInfoException {
        throw new SQLClientInfoException("the engine keeps no client information", null);
    }

    @Override
    public String getClientInfo(String name) throws SQLException {
        checkOpen();
        return null;
    }

    @Override
    public Properties getClientInfo() throws SQLException {
        checkOpen();
        return new Properties();
    }

    @Override
    public <T> T unwrap(Class<T> iface) throws SQLException {
        return Wrappers.unwrap(this, iface);
    }

    @Override
    public boolean isWrapperFor(Class<?> iface) {
        return iface.isInstance(this);
    }
}
