// java.sql.Statement over the engine's statement peer. A statement has one
// result at a time: a result set (a query) or an update count. Running it
// again closes the result set of the previous run. A result read to its end
// leaves its native peer with the statement: the engine hands the next run
// of the statement the same peer and handle, so a run of a query makes no
// new handle and its close no native call. Progress of long runs
// goes to the ProgressIndicator set with setProgressIndicator, on the
// running thread; cancel may come from any thread.
//
// Threads may share a statement: runs take turns on the statement's
// monitor, so one thread's run never hands its result set to another run.
// cancel, getPercent and the start of close stay outside it, to reach a run
// in progress. The result and the kept peer are guarded by a lock of their
// own that nothing is waited for under, so a result set closed on one
// thread never waits for a run of its statement on another (a run may wait
// for a table lock the closing thread's connection holds). The statement
// never waits for a result set's monitor.
//
// A query timeout (setQueryTimeout) holds for each run: a run still going
// when it passes is cancelled as cancel() does (its changes and the open
// transaction roll back) and fails with SQLTimeoutException, SQLSTATE HYT00,
// the cancel's error as its cause. One daemon thread of the process waits
// for the deadlines; a deadline ends with its run, so it never cancels a
// later one.
package com.loma.sql;

import java.sql.BatchUpdateException;
import java.sql.SQLException;
import java.sql.SQLFeatureNotSupportedException;
import java.sql.SQLTimeoutException;
import java.sql.SQLWarning;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ScheduledFuture;
import java.util.concurrent.ScheduledThreadPoolExecutor;
import java.util.concurrent.TimeUnit;

public class JdbcStatement extends UnsupportedStatement {
    private final JdbcConnection connection;
    final Statement peer;
    private final int resultSetType;
    private volatile boolean closed;
    private final Object resultLock = new Object();  // guards result and kept
    private JdbcResultSet result;      // the open result of the last run, or null
    private boolean resultPassed;      // getMoreResults kept result open: closed with the next run, no longer current
    private CopiedRows kept;           // the drained rows of a closed result, for the next run, or null
    private int updateCount = -1;      // -1: the result is a result set or there is none
    private int maxRows;
    private volatile int maxFieldSize;
    private volatile int queryTimeout;  // set and read on any thread
    private int fetchSize;
    private boolean closeOnCompletion;
    private final List<String> batch = new ArrayList<>();

    JdbcStatement(JdbcConnection connection, Statement peer, int resultSetType) {
        this.connection = connection;
        this.peer = peer;
        this.resultSetType = resultSetType;
    }

    void checkOpen() throws SQLException {
        if (closed) {
            throw new SQLException("statement is closed", "HY010");
        }
        connection.checkNotReporting();
    }

    /** The user's indicator, run with the statement's connection marked busy on the running thread. */
    private static final class Reporting implements ProgressIndicator {
        final JdbcConnection connection;
        final ProgressIndicator indicator;

        Reporting(JdbcConnection connection, ProgressIndicator indicator) {
            this.connection = connection;
            this.indicator = indicator;
        }

        @Override
        public void progress(int percent) {
            connection.report(indicator, percent);
        }
    }

    /**
     * Sets where the percentages of this statement's long runs go; null for
     * none. The indicator may cancel the statement and read its percentage;
     * anything else on the statement's connection fails with HY010 there.
     */
    public void setProgressIndicator(ProgressIndicator indicator) {
        peer.ProgInd = indicator == null ? null : new Reporting(connection, indicator);
    }

    public ProgressIndicator getProgressIndicator() {
        ProgressIndicator set = peer.ProgInd;
        return set instanceof Reporting ? ((Reporting) set).indicator : set;
    }

    /** The percentage last reported by the running or last run. */
    public int getPercent() throws SQLException {
        if (closed) {
            throw new SQLException("statement is closed", "HY010");
        }
        return peer.getPercent();
    }

    /** Whether the next preparations write their query plan, read by getPlan. */
    public void setGeneratePlan(boolean on) throws SQLException {
        checkOpen();
        peer.setGeneratePlan(on);
    }

    /** The plan of the last statement prepared while plan generation was on, or null. */
    public String getPlan() throws SQLException {
        checkOpen();
        return peer.getPlan();
    }

    /** The thread that cancels runs past their query timeout, started by the first deadline. */
    private static final class DeadlineTimer {
        static final ScheduledThreadPoolExecutor TIMER = make();

        private static ScheduledThreadPoolExecutor make() {
            ScheduledThreadPoolExecutor timer = new ScheduledThreadPoolExecutor(1, task -> {
                Thread thread = new Thread(task, "lomasql query timeout");
                thread.setDaemon(true);
                // The thread outlives the caller that started it: it must not
                // keep that caller's class loader (an application server's
                // web application) from being unloaded.
                thread.setContextClassLoader(null);
                return thread;
            });
            timer.setRemoveOnCancelPolicy(true);
            return timer;
        }
    }

    /** The query timeout of one run: cancels the statement when it passes before the run ends. */
    private final class Deadline implements Runnable {
        private final int seconds;
        private final ScheduledFuture<?> task;
        private boolean ended;
        private boolean passed;

        Deadline(int seconds) {
            this.seconds = seconds;
            task = DeadlineTimer.TIMER.schedule(this, seconds, TimeUnit.SECONDS);
        }

        @Override
        public synchronized void run() {
            if (ended) {
                return;
            }
            passed = true;
            try {
                cancelPeer();
            } catch (SQLException e) {
                // the statement is gone: its run has ended
            }
        }

        /** The run has ended: no cancel of this deadline comes after. Whether it passed. */
        synchronized boolean end() {
            ended = true;
            task.cancel(false);
            return passed;
        }
    }

    /** The engine's side of a run, the part a query timeout covers. */
    interface EngineRun<T> {
        T run() throws SQLException;
    }

    /**
     * The engine's side of a run under the statement's query timeout: when
     * the deadline passed and cancelled it, its failure is thrown as the
     * SQLTimeoutException of the timeout over the cancel's error. The
     * deadline ends with the run.
     */
    <T> T underTimeout(EngineRun<T> engineRun) throws SQLException {
        Deadline deadline = queryTimeout > 0 ? new Deadline(queryTimeout) : null;
        try {
            return engineRun.run();
        } catch (SQLException e) {
            if (deadline == null || !deadline.end() || !"HY008".equals(e.getSQLState())) {
                throw e;
            }
            SQLTimeoutException timeout = new SQLTimeoutException(
                "query timeout of " + deadline.seconds + " s passed: " + e.getMessage(), "HYT00", e.getErrorCode(), e);
            timeout.setNextException(e.getNextException());
            throw timeout;
        } finally {
            if (deadline != null) {
                deadline.end();
            }
        }
    }

    /** Forgets the previous run's result before a new run. */
    /**
     * checkOpen for a run: a connection that is closing takes none (its
     * close has cancelled the runs it found, and waits for them).
     */
    private void checkRunnable() throws SQLException {
        checkOpen();
        if (connection.isClosed()) {
            throw SqlErrors.of("connection is closed", "08003");
        }
    }

    void beginRun() throws SQLException {
        checkRunnable();
        synchronized (resultLock) {
            if (result != null) {
                result.markClosed();
                result = null;
            }
        }
        updateCount = -1;
    }

    /** The result of a run that left a query: a result set over its rows. */
    JdbcResultSet openResult(int handle) {
        JdbcResultSet opened;
        synchronized (resultLock) {
            CopiedRows rows = kept;
            kept = null;
            if (rows == null || rows.peer.This != handle) {
                releaseKept(rows);
                rows = new CopiedRows(new ResultSet(handle).own());
            } else {
                rows.reopened();
            }
            opened = new JdbcResultSet(rows, this, resultSetType, maxRows);
            result = opened;
            resultPassed = false;
        }
        updateCount = -1;
        return opened;
    }

    /**
     * beginRun, and the drained rows the statement keeps taken (in one hold
     * of the result lock) for a run that copies its first row into their
     * array; null when none are kept. The run hands them to openResult, or
     * back with giveBack when it fails.
     */
    CopiedRows beginRunTakingKept() throws SQLException {
        checkRunnable();
        CopiedRows rows;
        synchronized (resultLock) {
            if (result != null) {
                result.markClosed();  // may keep its rows: taken below
                result = null;
            }
            rows = kept;
            kept = null;
        }
        updateCount = -1;
        return rows;
    }

    /** A failed run's taken rows: kept again, or let go when the statement closed meanwhile. */
    void giveBack(CopiedRows rows) {
        if (rows == null) {
            return;
        }
        synchronized (resultLock) {
            if (!closed && kept == null) {
                kept = rows;
                return;
            }
        }
        releaseKept(rows);
    }

    /**
     * The result of a run that took the kept rows (or none) and copied its
     * first row into buffer (copiedFirst: as CopiedRows.firstRowCopied takes it).
     */
    JdbcResultSet openResult(int handle, CopiedRows taken, byte[] buffer, int copiedFirst) {
        JdbcResultSet opened;
        synchronized (resultLock) {
            CopiedRows rows = taken;
            if (rows == null || rows.peer.This != handle) {
                releaseKept(rows);
                rows = new CopiedRows(new ResultSet(handle).own(), buffer);
            } else {
                rows.reopened();
            }
            rows.firstRowCopied(copiedFirst);
            opened = new JdbcResultSet(rows, this, resultSetType, maxRows);
            result = opened;
            resultPassed = false;
        }
        updateCount = -1;
        return opened;
    }

    /**
     * A closed result's drained peer stays with the statement (true) for its
     * next run; false when the statement closed or keeps one already.
     */
    boolean keep(RowSource rows) {
        synchronized (resultLock) {
            if (closed || kept != null || !(rows instanceof CopiedRows)) {
                return false;
            }
            kept = (CopiedRows) rows;
            return true;
        }
    }

    private static void releaseKept(CopiedRows rows) {
        if (rows == null) {
            return;
        }
        try {
            rows.release();
        } catch (SQLException e) {
            // the peer is gone already: nothing is left to let go of
        }
    }

    void resultClosed(JdbcResultSet closedResult) throws SQLException {
        synchronized (resultLock) {
            if (result != closedResult) {
                return;
            }
            result = null;
        }
        if (closeOnCompletion) {
            close();
        }
    }

    /**
     * keep(rows) and, when the statement kept them, resultClosed(closedResult)
     * in one hold of the result lock; false (nothing done) when it did not
     * keep them.
     */
    boolean keepClosed(JdbcResultSet closedResult, RowSource rows) throws SQLException {
        boolean current;
        synchronized (resultLock) {
            if (closed || kept != null || !(rows instanceof CopiedRows)) {
                return false;
            }
            kept = (CopiedRows) rows;
            current = result == closedResult;
            if (current) {
                result = null;
            }
        }
        if (current && closeOnCompletion) {
            close();
        }
        return true;
    }

    /** A run without a result set: its update count becomes the result. */
    void updateResult(int count) {
        updateCount = count;
    }

    /**
     * The refusal of executeQuery for a statement that is no query, as the
     * engine words it: nothing of the statement ran.
     */
    static SQLException noQuery() {
        return new SQLException("the statement is no query [823]", "07005", 823);
    }

    // A text that is no query is refused by the engine once read, before
    // anything of it runs: refused only after its run, a DROP TABLE would
    // be gone and a change committed under auto-commit while the caller
    // got an error.
    @Override
    public synchronized java.sql.ResultSet executeQuery(String sql) throws SQLException {
        beginRun();
        int handle = underTimeout(() -> peer.executeQueryOnlyN(sql));
        if (handle == 0) {
            throw new SQLException("the statement gave no result set", "07005");
        }
        return openResult(handle);
    }

    @Override
    public synchronized int executeUpdate(String sql) throws SQLException {
        beginRun();
        int count = underTimeout(() -> peer.executeUpdateN(sql));
        int handle = peer.getResultSetN();  // 0 unless the text was a query
        if (handle != 0) {
            openResult(handle);
            beginRun();  // its rows go unread
            throw JdbcPreparedStatement.queryGiven();
        }
        updateResult(count);
        return count;
    }

    @Override
    public synchronized boolean execute(String sql) throws SQLException {
        beginRun();
        boolean ran = underTimeout(() -> peer.executeN(sql));
        if (!ran) {
            throw new SQLException("the statement failed", "HY000");
        }
        int handle = peer.getResultSetN();
        if (handle != 0) {
            openResult(handle);
            return true;
        }
        updateResult(peer.getUpdateCount());
        return false;
    }

    @Override
    public int executeUpdate(String sql, int autoGeneratedKeys) throws SQLException {
        noGeneratedKeys(autoGeneratedKeys);
        return executeUpdate(sql);
    }

    @Override
    public boolean execute(String sql, int autoGeneratedKeys) throws SQLException {
        noGeneratedKeys(autoGeneratedKeys);
        return execute(sql);
    }

    static void noGeneratedKeys(int autoGeneratedKeys) throws SQLException {
        if (autoGeneratedKeys != NO_GENERATED_KEYS) {
            throw new SQLFeatureNotSupportedException("generated keys are not supported", "0A000");
        }
    }

    @Override
    public synchronized java.sql.ResultSet getResultSet() throws SQLException {
        checkOpen();
        synchronized (resultLock) {
            return resultPassed ? null : result;
        }
    }

    @Override
    public synchronized int getUpdateCount() throws SQLException {
        checkOpen();
        return updateCount;
    }

    @Override
    public boolean getMoreResults() throws SQLException {
        return getMoreResults(CLOSE_CURRENT_RESULT);
    }

    @Override
    public boolean getMoreResults(int current) throws SQLException {
        if (current != CLOSE_CURRENT_RESULT && current != KEEP_CURRENT_RESULT && current != CLOSE_ALL_RESULTS) {
            throw new SQLException("invalid argument of getMoreResults: " + current, "HY024");
        }
        JdbcResultSet open;
        synchronized (this) {
            checkOpen();
            synchronized (resultLock) {
                open = result;
            }
        }
        if (open != null && current != KEEP_CURRENT_RESULT) {
            open.close();  // outside the statement's monitor: the result set's comes first
        }
        synchronized (this) {
            synchronized (resultLock) {
                if (result == open && current != KEEP_CURRENT_RESULT) {
                    result = null;
                } else if (result == open) {
                    // Kept open for the caller but no longer the current
                    // result: the statement still closes it when it runs
                    // again or closes, as the peer's rows then go.
                    resultPassed = true;
                }
            }
            updateCount = -1;
        }
        return false;
    }

    @Override
    public synchronized void addBatch(String sql) throws SQLException {
        checkOpen();
        if (sql == null) {
            throw new SQLException("invalid argument: null SQL text", "HY009");
        }
        batch.add(sql);
    }

    @Override
    public synchronized void clearBatch() throws SQLException {
        checkOpen();
        batch.clear();
    }

    @Override
    public synchronized int[] executeBatch() throws SQLException {
        checkOpen();
        List<String> texts = new ArrayList<>(batch);
        batch.clear();
        return runBatch(texts.size(), i -> executeUpdate(texts.get(i)));
    }

    /** One entry of a batch, run as executeUpdate: its update count. */
    interface BatchEntry {
        int run(int index) throws SQLException;
    }

    /**
     * Runs count entries in their order; the first that fails stops the batch
     * with a BatchUpdateException holding the counts of the entries before it.
     */
    static int[] runBatch(int count, BatchEntry entry) throws BatchUpdateException {
        int[] counts = new int[count];
        for (int i = 0; i < count; i++) {
            try {
                counts[i] = entry.run(i);
            } catch (SQLException e) {
                int[] done = java.util.Arrays.copyOf(counts, i);
                throw new BatchUpdateException(e.getMessage(), e.getSQLState(), e.getErrorCode(), done, e);
            }
        }
        return counts;
    }

    @Override
    public void cancel() throws SQLException {
        if (!closed) {
            cancelPeer();
        }
    }

    // A close on another thread can let the peer go between the look at
    // closed and the cancel; a statement closed by then has nothing to cancel.
    private void cancelPeer() throws SQLException {
        try {
            peer.cancel();
        } catch (SQLException e) {
            if (!closed) {
                throw e;
            }
        }
    }

    @Override
    public void close() throws SQLException {
        if (closed) {
            return;
        }
        connection.checkNotReporting();
        cancelPeer();  // a run of another thread holds the monitor: it stops first
        synchronized (this) {
            closeHeld();
        }
    }

    private void closeHeld() throws SQLException {
        if (closed) {
            return;
        }
        closed = true;
        synchronized (resultLock) {
            if (result != null) {
                result.markClosed();
                result = null;
            }
            releaseKept(kept);
            kept = null;
        }
        connection.forget(this);
        try {
            peer.closeN();
        } catch (SQLException e) {
            // A close of the connection on another thread lets the engine's
            // side of its statements go with it: nothing is left to close.
            if (!connection.isClosed()) {
                throw e;
            }
        } finally {
            peer.releasePeer();
        }
    }

    @Override
    public boolean isClosed() {
        return closed;
    }

    @Override
    public java.sql.Connection getConnection() throws SQLException {
        checkOpen();
        return connection;
    }

    @Override
    public int getMaxFieldSize() throws SQLException {
        checkOpen();
        return maxFieldSize;
    }

    /** The maximum field size for the result sets of the next runs (read without the monitor). */
    int fieldSizeLimit() {
        return maxFieldSize;
    }

    @Override
    public void setMaxFieldSize(int max) throws SQLException {
        checkOpen();
        maxFieldSize = ResultSetRules.nonNegative(max, "maximum field size");
    }

    @Override
    public int getMaxRows() throws SQLException {
        checkOpen();
        return maxRows;
    }

    @Override
    public void setMaxRows(int max) throws SQLException {
        checkOpen();
        maxRows = ResultSetRules.nonNegative(max, "maximum row count");
    }

    // The long forms: the engine's row limits and update counts fit in an
    // int. The interface's own forms would answer 0 for getLargeMaxRows and
    // throw UnsupportedOperationException, which is no SQLException.

    @Override
    public long getLargeMaxRows() throws SQLException {
        return getMaxRows();
    }

    @Override
    public void setLargeMaxRows(long max) throws SQLException {
        setMaxRows(max < 0 ? -1 : (int) Math.min(max, Integer.MAX_VALUE));  // more rows than an int counts: no limit
    }

    @Override
    public long getLargeUpdateCount() throws SQLException {
        return getUpdateCount();
    }

    @Override
    public long executeLargeUpdate(String sql) throws SQLException {
        return executeUpdate(sql);
    }

    @Override
    public long executeLargeUpdate(String sql, int autoGeneratedKeys) throws SQLException {
        return executeUpdate(sql, autoGeneratedKeys);
    }

    @Override
    public long executeLargeUpdate(String sql, int[] columnIndexes) throws SQLException {
        return executeUpdate(sql, columnIndexes);
    }

    @Override
    public long executeLargeUpdate(String sql, String[] columnNames) throws SQLException {
        return executeUpdate(sql, columnNames);
    }

    @Override
    public long[] executeLargeBatch() throws SQLException {
        int[] counts = executeBatch();
        long[] wide = new long[counts.length];
        for (int i = 0; i < counts.length; i++) {
            wide[i] = counts[i];
        }
        return wide;
    }

    @Override
    public int getQueryTimeout() throws SQLException {
        checkOpen();
        return queryTimeout;
    }

    @Override
    public void setQueryTimeout(int seconds) throws SQLException {
        checkOpen();
        queryTimeout = ResultSetRules.nonNegative(seconds, "query timeout");
    }

    @Override
    public void setEscapeProcessing(boolean enable) throws SQLException {
        checkOpen();
        peer.setEscapeProcessing(enable);
    }

    @Override
    public void setCursorName(String name) throws SQLException {
        checkOpen();
        peer.setCursorName(name);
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
    public void setFetchDirection(int direction) throws SQLException {
        checkOpen();
        ResultSetRules.checkFetchDirection(direction);
    }

    @Override
    public int getFetchDirection() throws SQLException {
        checkOpen();
        return java.sql.ResultSet.FETCH_FORWARD;
    }

    @Override
    public void setFetchSize(int rows) throws SQLException {
        checkOpen();
        fetchSize = ResultSetRules.nonNegative(rows, "fetch size");
    }

    @Override
    public int getFetchSize() throws SQLException {
        checkOpen();
        return fetchSize;
    }

    @Override
    public int getResultSetConcurrency() throws SQLException {
        checkOpen();
        return java.sql.ResultSet.CONCUR_READ_ONLY;
    }

    @Override
    public int getResultSetType() throws SQLException {
        checkOpen();
        return resultSetType;
    }

    @Override
    public int getResultSetHoldability() throws SQLException {
        checkOpen();
        return java.sql.ResultSet.HOLD_CURSORS_OVER_COMMIT;
    }

    @Override
    public void setPoolable(boolean poolable) throws SQLException {
        checkOpen();
    }

    @Override
    public boolean isPoolable() throws SQLException {
        checkOpen();
        return false;
    }

    @Override
    public void closeOnCompletion() throws SQLException {
        checkOpen();
        closeOnCompletion = true;
    }

    @Override
    public boolean isCloseOnCompletion() throws SQLException {
        checkOpen();
        return closeOnCompletion;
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
